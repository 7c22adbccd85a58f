// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The administrator's restrictions, read once at launch from "adminconfig.json" beside the
// start-up configuration file.

#include <string>

namespace Corvelane::App {

// Clears the allowed device models and the synced library folders, then fills them from
// the file's "localAudioDevicesAllowedModelIds" and "localLibrarySynchedPathes" arrays. A
// missing file leaves both empty; a damaged one is logged and leaves both empty; items that
// are not texts are skipped. A "startWithMiniPlayer" key sets the mini player start choice
// (true only for JSON true); without the key the choice stays as it was. Main thread, before anything reads the lists.
void readAdministratorConfiguration(const std::string& path);

}  // namespace Corvelane::App
