// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The V3 edition's library file: an SQLite library of an older line whose settings and rules
// are keyed archives. Its upgrade adds the columns of the line's later revisions, writes the
// version as a plain number and converts the playlist rows; the version it ends at decides
// whether this edition's start-up could open the result at all.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

// The database_version the upgrade writes for a stored value (the bytes of its row; nothing
// for no row, which nothing is written for): 10100 after the revisions 10000 to 10002, any
// other number unchanged, 0 for a value that is not an archived number. Any thread.
std::optional<std::int64_t> v3VersionAfterUpgrade(const std::optional<std::string>& storedValue);

// Reads the file at `path` read-only. True when the start-up would open the library its
// upgrade makes; otherwise false, with the reason in `why`. Any thread.
bool v3LibraryUpgradeOpens(const std::string& path, std::string& why);

struct V3Upgrade {
    std::optional<std::int64_t> version;  // written; nothing without a version row
    bool upgraded = false;                // a revision of the V3 line was brought up
    int playlistsConverted = 0;
};

// The upgrade's own statements on `connection` (a private copy of the V3 file, never the
// user's file): the columns per stored revision, "Wave" rewritten "WAVE", the version as a
// number, every playlist row with its current type, view type, rule and filter columns (JSON, or NULL:
// never archive bytes), and after an upgrade the modification dates reset. Statements that
// find their work done already (a column that exists) are skipped. Any thread.
V3Upgrade upgradeV3LibraryRows(Platform::SqliteConnection& connection);

// The current playlist type of a V3 type. Any thread.
std::int32_t playlistTypeOfV3Type(std::int64_t v3Type);
// The current view type of a V3 one: 1 becomes 2, 2 becomes 4, any other 1. Any thread.
std::int32_t viewTypeOfV3ViewType(std::int64_t v3ViewType);

}  // namespace Corvelane::Data
