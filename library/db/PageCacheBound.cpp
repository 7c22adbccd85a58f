// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/PageCacheBound.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <string>

namespace Corvelane::Data {

PageCacheBound::PageCacheBound(Platform::SqliteConnection& connection, std::int64_t kib) : m_connection(connection)
{
    std::int64_t setting = 0;
    std::int64_t pageBytes = 0;
    {
        auto own = Platform::SqliteStatement::tryPrepare(connection, "PRAGMA cache_size");
        auto pageSize = Platform::SqliteStatement::tryPrepare(connection, "PRAGMA page_size");
        if (!own || own->stepResult() != Platform::SqliteCode::Row || !pageSize
            || pageSize->stepResult() != Platform::SqliteCode::Row)
            return;
        setting = own->columnInt64(0);
        pageBytes = pageSize->columnInt64(0);
    }
    // A negative setting counts KiB, a positive one pages.
    const std::int64_t ownKiB = setting < 0 ? -setting : setting * pageBytes / 1024;
    if (ownKiB <= kib) return;
    m_own = setting;
    m_connection.execIgnoringResult("PRAGMA cache_size = " + std::to_string(-kib));
}

PageCacheBound::~PageCacheBound()
{
    if (!m_own) return;
    m_connection.execIgnoringResult("PRAGMA shrink_memory");
    m_connection.execIgnoringResult("PRAGMA cache_size = " + std::to_string(*m_own));
}

}  // namespace Corvelane::Data
