// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SQLite's page cache bounded for the life of one task that reads a whole table once (the
// whole library's track list, the streaming tracks' removal): the library's own cache, sized
// for lists read again and again, would keep every page such a read takes (a 100,000-track
// library's tracks table is 14 MB of them) for the life of the process. At the end the pages
// read are let go and the setting found is back. Database thread.

#include <cstdint>
#include <optional>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

// The connection's page cache setting (PRAGMA cache_size: negative counts KiB, positive pages)
// and what it comes to in KiB; none when it could not be read. Database thread.
struct PageCacheSetting {
    std::int64_t setting = 0;
    std::int64_t kib = 0;
};
std::optional<PageCacheSetting> readPageCacheSetting(Platform::SqliteConnection& connection);
// What `setting` comes to in KiB on that connection (its page size read).
std::int64_t pageCacheKiB(Platform::SqliteConnection& connection, std::int64_t setting);

class PageCacheBound {
public:
    // SQLite's own default bound.
    static constexpr std::int64_t kDefaultKiB = 2000;

    // Bounds the cache to `kib` where the setting found allows more; a smaller setting stays.
    explicit PageCacheBound(Platform::SqliteConnection& connection, std::int64_t kib = kDefaultKiB);
    ~PageCacheBound();
    PageCacheBound(const PageCacheBound&) = delete;
    PageCacheBound& operator=(const PageCacheBound&) = delete;

private:
    Platform::SqliteConnection& m_connection;
    // The setting to give back; none when the bound changed nothing.
    std::optional<std::int64_t> m_own;
};

}  // namespace Corvelane::Data
