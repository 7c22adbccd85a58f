// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows a database task changed, as change listeners receive them on the main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {

// One changed row: the table's name as declared in the schema ("TRACKS") and its rowid.
struct DbChange {
    std::string table;
    std::int64_t rowid = 0;

    bool operator==(const DbChange&) const = default;
};

// Changes in the order SQLite reported them; a row changed twice is listed twice.
struct DbChangeSet {
    std::vector<DbChange> inserted;
    std::vector<DbChange> updated;
    std::vector<DbChange> deleted;

    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
    void clear()
    {
        inserted.clear();
        updated.clear();
        deleted.clear();
    }
};

}  // namespace Corvelane::Data
