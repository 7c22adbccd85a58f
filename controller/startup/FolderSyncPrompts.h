// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the folder synchronisation asks and tells the listener: the question when a watched
// folder's disk was replaced, and the folders it could not read. The progress of its scans is
// the local library settings' to show.

#include <string>
#include <vector>

namespace Corvelane::Data {
class LocalLibraryMediaSync;
struct UnreadFolder;
}

namespace Corvelane::Controller {

class AppController;

// The notice's text for `folders`: each named with what happened and what can be done, the
// ones past the first few counted. Any thread.
std::string unreadFoldersText(const std::vector<Data::UnreadFolder>& folders);

// Installs the disk-changed question and the notice of the folders a pass could not read
// (through the controller's popup) on the sync object.
// The harmless answer comes first, so a popup answered without anyone there (no terminal)
// changes nothing. Main thread.
void installFolderSyncPrompts(AppController& controller, Data::LocalLibraryMediaSync& sync);

}  // namespace Corvelane::Controller
