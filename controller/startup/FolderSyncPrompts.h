#pragma once
// What the folder synchronisation shows the listener: the question when a watched folder's
// disk was replaced, and the progress of its scans on the remote clients.

namespace Corvelane::Data {
class LocalLibraryMediaSync;
}

namespace Corvelane::Controller {

class AppController;

// Installs the disk-changed question (through the controller's popup) and the progress of
// the background activity (to the remote clients) on the sync object. The harmless answer
// comes first, so a popup answered without anyone there (no terminal) changes nothing.
// Main thread.
void installFolderSyncPrompts(AppController& controller, Data::LocalLibraryMediaSync& sync);

}  // namespace Corvelane::Controller
