#pragma once
// The restrictions an administrator can set in "adminconfig.json": which audio device
// models may be used and which library folders are kept in sync.

#include <string>
#include <vector>

namespace Corvelane::Controller {

// Empty at start; the launch sequence clears and fills them from the file before any
// reader runs, so they carry no lock. Main thread.
extern std::vector<std::string> allowedAudioDeviceModelIds;
extern std::vector<std::string> syncedLibraryPaths;

}  // namespace Corvelane::Controller
