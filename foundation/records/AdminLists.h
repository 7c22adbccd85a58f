// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The restrictions an administrator can set in "adminconfig.json": which audio device
// models may be used, which library folders are kept in sync, and whether the player
// starts as the mini player.

#include <string>
#include <vector>

namespace Corvelane::Controller {

// Empty at start; the launch sequence clears and fills them from the file before any
// reader runs, so they carry no lock. Main thread.
extern std::vector<std::string> allowedAudioDeviceModelIds;
extern std::vector<std::string> syncedLibraryPaths;
// "startWithMiniPlayer": the window opens as the mini player. False at launch; the file sets
// it when it parses and has the key (JSON true alone turns it on).
extern bool startWithMiniPlayer;

}  // namespace Corvelane::Controller
