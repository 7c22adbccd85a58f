// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's new place as the settings page works it out from what the user chose: the
// file it names, what is there now, and what the page does about it. Pure but for reading
// what the target is; any thread.

#include <string>

namespace Corvelane::Settings {

// The library file a chosen place names: a folder gets "CorvelaneDatabase.sqlite" inside it
// (no doubled separator); a file path has its name replaced by that one.
std::string databaseTargetFor(const std::string& chosen, bool chosenIsFolder);

// What the target holds now.
enum class DatabaseTargetKind {
    absent,      // nothing: a new, copied or moved library may go there
    database,    // a regular file that starts with the SQLite header: it is taken as it is
    notDatabase, // anything else (a text file, a folder, a device): never adopted
};
DatabaseTargetKind databaseTargetKind(const std::string& target);

// What the page does next.
enum class DatabaseMoveStep {
    nothing,         // the target is the library in use
    ask,             // ask whether to start a new library there, or copy or move this one
    adoptAndRestart, // store the target as the library, then ask to restart
    refuse,          // say that the target is no library, and change nothing
};
DatabaseMoveStep databaseMoveStep(const std::string& target, const std::string& current, DatabaseTargetKind kind);

}  // namespace Corvelane::Settings
