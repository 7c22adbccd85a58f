// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/PageCacheBound.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <string>

namespace Corvelane::Data {

namespace {

std::optional<std::int64_t> readPragma(Platform::SqliteConnection& connection, const char* sql)
{
    auto statement = Platform::SqliteStatement::tryPrepare(connection, sql);
    if (!statement || statement->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
    return statement->columnInt64(0);
}

}  // namespace

std::int64_t pageCacheKiB(Platform::SqliteConnection& connection, std::int64_t setting)
{
    // A negative setting counts KiB, a positive one pages.
    if (setting < 0) return -setting;
    // Multiplied before dividing, so pages under 1 KiB still count: 100 pages of 512 bytes give
    // 50. An unreadable page size gives 0, which a non-negative bound leaves alone.
    return setting * readPragma(connection, "PRAGMA page_size").value_or(0) / 1024;
}

std::optional<PageCacheSetting> readPageCacheSetting(Platform::SqliteConnection& connection)
{
    const auto setting = readPragma(connection, "PRAGMA cache_size");
    if (!setting) return std::nullopt;
    return PageCacheSetting{*setting, pageCacheKiB(connection, *setting)};
}

PageCacheBound::PageCacheBound(Platform::SqliteConnection& connection, std::int64_t kib) : m_connection(connection)
{
    const auto found = readPageCacheSetting(connection);
    if (!found || found->kib <= kib) return;
    m_own = found->setting;
    // Negated so SQLite takes it as KiB: 2000 is sent as -2000, where 2000 would mean pages.
    m_connection.execIgnoringResult("PRAGMA cache_size = " + std::to_string(-kib));
}

PageCacheBound::~PageCacheBound()
{
    if (!m_own) return;
    m_connection.execIgnoringResult("PRAGMA shrink_memory");
    // The raw setting goes back, not its KiB value, so a count of pages stays one.
    m_connection.execIgnoringResult("PRAGMA cache_size = " + std::to_string(*m_own));
}

}  // namespace Corvelane::Data
