// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/DatabaseLocationChoice.h"

#include "foundation/volumes/Paths.h"
#include "library/location/DatabaseLocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Corvelane::Settings {

// Turns a place the user picked into a decision about the library file. databaseTargetFor builds
// the file path, databaseTargetKind looks at what stands there now, and databaseMoveStep weighs
// that kind and the path in use to give the page's next step.
std::string databaseTargetFor(const std::string& chosen, bool chosenIsFolder)
{
    if (chosenIsFolder) {
        // Trailing slashes go, but a lone "/" stays: "/Music//" becomes "/Music", while "/" gets
        // no second separator.
        std::string folder = chosen;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + (folder == "/" ? "" : "/") + Data::kDatabaseFileName;
    }
    const std::filesystem::path path(chosen);
    if (path.filename() == Data::kDatabaseFileName) return chosen;
    return (path.parent_path() / Data::kDatabaseFileName).string();
}

DatabaseTargetKind databaseTargetKind(const std::string& target)
{
    struct stat status {};
    // ENOENT alone counts as a free place; another failure, such as a folder that may not be
    // entered, leads to a refusal.
    if (::stat(target.c_str(), &status) != 0) return errno == ENOENT ? DatabaseTargetKind::absent : DatabaseTargetKind::notDatabase;
    if (!S_ISREG(status.st_mode)) return DatabaseTargetKind::notDatabase;
    // Every SQLite 3 file opens with these 16 bytes; an empty file is no library either.
    static constexpr char kHeader[] = "SQLite format 3";
    // 16 bytes: the 15 characters and the terminating zero, which is part of the header.
    char head[sizeof kHeader] = {};
    std::ifstream file(target, std::ios::binary);
    // A file shorter than the header fails the read and ends here.
    if (!file.read(head, sizeof head)) return DatabaseTargetKind::notDatabase;
    return std::memcmp(head, kHeader, sizeof kHeader) == 0 ? DatabaseTargetKind::database : DatabaseTargetKind::notDatabase;
}

DatabaseMoveStep databaseMoveStep(const std::string& target, const std::string& current, DatabaseTargetKind kind)
{
    // Compared before the kind, because the library in use is itself a database and would
    // otherwise be adopted again, with a restart.
    if (Util::isSamePath(target, current)) return DatabaseMoveStep::nothing;
    switch (kind) {
    case DatabaseTargetKind::absent: return DatabaseMoveStep::ask;
    case DatabaseTargetKind::database: return DatabaseMoveStep::adoptAndRestart;
    case DatabaseTargetKind::notDatabase: return DatabaseMoveStep::refuse;
    }
    return DatabaseMoveStep::nothing;
}

}  // namespace Corvelane::Settings
