// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows a database task changed, as change listeners receive them on the main thread.

#include <cstddef>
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

// Whether `table`, as a change names it (the schema's upper case), is the table `lowerName`:
// byte by byte, ASCII letters only, without a copy, as listeners ask it of every row of a
// change set.
inline bool isChangedTable(const std::string& table, const char* lowerName)
{
    std::size_t i = 0;
    for (; i < table.size(); ++i) {
        const char wanted = lowerName[i];
        if (wanted == '\0') return false;
        char c = table[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted) return false;
    }
    return lowerName[i] == '\0';
}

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
