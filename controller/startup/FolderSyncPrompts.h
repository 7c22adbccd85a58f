// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the folder synchronisation asks the listener: the question when a watched folder's
// disk was replaced. The progress of its scans is the local library settings' to show.

namespace Corvelane::Data {
class LocalLibraryMediaSync;
}

namespace Corvelane::Controller {

class AppController;

// Installs the disk-changed question (through the controller's popup) on the sync object.
// The harmless answer comes first, so a popup answered without anyone there (no terminal)
// changes nothing. Main thread.
void installFolderSyncPrompts(AppController& controller, Data::LocalLibraryMediaSync& sync);

}  // namespace Corvelane::Controller
