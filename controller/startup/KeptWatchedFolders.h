// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's watched folders, kept in the user's settings as well, where damage to the
// library file cannot reach them: a library made anew at the place of one that was moved
// aside (a damaged one, as its message asks) takes them back and is filled again from them.

#include <string>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

// Keeps the watched folders of the controller's library, unless the file is found damaged:
// what a damaged file still gives is not kept over what was kept while it was whole. Main
// thread (waits for the database thread).
void keepWatchedFolders(Controller::AppController& controller);

// From now on the watched folders are kept again whenever they change. Main thread, once.
void keepWatchedFoldersAsTheyChange(Controller::AppController& controller);

// Whether watched folders were kept for the library at `path`: a library stood there and
// had folders. Any thread.
bool watchedFoldersKeptFor(const std::string& path);

// The user was told that the library file at `path` is damaged, with the way back: the next
// library made at that place takes back the folders kept for it. A start that finds the file
// there whole forgets it. Any thread.
void noteLibraryToldDamaged(const std::string& path);
void forgetLibraryToldDamaged(const std::string& path);

// A library at the place whose folders were kept and that was told damaged, with neither a
// watched folder nor a track of its own (made anew where the damaged file was moved aside),
// takes each kept folder back, as the user added it, and synchronises it. The folders added.
// Main thread, once the folder synchronisation is set up.
int restoreKeptWatchedFolders(Controller::AppController& controller);

}  // namespace Corvelane::Data
