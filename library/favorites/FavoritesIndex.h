#pragma once
// The full-text index of the user's streaming favourites (albums, tracks and artists of
// the services, favourite radios and podcasts). It lives only in memory, in an SQLite
// database of its own: empty at every start, gone at quit, never written to disk. The
// streaming registry creates one per run and shares it with every client.

#include <memory>
#include <mutex>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class FavoritesIndex {
public:
    // Opens the in-memory database and creates its five tables. Throws std::runtime_error
    // "Unable to open database for indexer" (after a critical log line with SQLite's
    // message) when the database cannot be opened. Any thread.
    FavoritesIndex();
    ~FavoritesIndex();
    FavoritesIndex(const FavoritesIndex&) = delete;
    FavoritesIndex& operator=(const FavoritesIndex&) = delete;

    // Runs `work` with the connection while holding the index's mutex, as every write and
    // search on the index does. Any thread.
    template <class Work>
    auto withConnection(Work&& work)
    {
        std::lock_guard lock(m_mutex);
        return work(*m_connection);
    }

private:
    std::unique_ptr<Platform::SqliteConnection> m_connection;
    std::mutex m_mutex;
};

}  // namespace Corvelane::Data
