// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/AdminLists.h"

namespace Corvelane::Controller {

// Both lists start empty and, like the flag, live for the whole run.
std::vector<std::string> allowedAudioDeviceModelIds;
std::vector<std::string> syncedLibraryPaths;
bool startWithMiniPlayer = false;

}  // namespace Corvelane::Controller
