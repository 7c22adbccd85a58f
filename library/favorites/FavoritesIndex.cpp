#include "library/favorites/FavoritesIndex.h"

#include "foundation/log/Log.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace Corvelane::Data {

namespace {

// Read-write, create and in-memory: nothing of the index ever reaches a file.
constexpr int kInMemoryOpenFlags = 0x86;

// The texts are kept exactly as earlier versions wrote them (tabs included), so that the
// schema reads the same wherever it is compared.
constexpr std::array<std::string_view, 5> kCreateStatements = {
    "CREATE VIRTUAL TABLE albums_fts \t\t\tUSING fts5(title, artists, composer, streamingId UNINDEXED, imageUrl "
    "UNINDEXED, service UNINDEXED, isHires UNINDEXED, isMqa UNINDEXED)",
    "CREATE VIRTUAL TABLE tracks_fts \t\t\tUSING fts5(title, grouping, album, artists, composer, streamingId "
    "UNINDEXED, imageUrl UNINDEXED, service UNINDEXED, isHires UNINDEXED, isMqa UNINDEXED)",
    "CREATE VIRTUAL TABLE artists_fts \t\t\tUSING fts5(name, is_performer UNINDEXED, is_composer UNINDEXED, "
    "is_ensemble UNINDEXED, streamingId UNINDEXED, imageUrl UNINDEXED, service UNINDEXED)",
    "CREATE VIRTUAL TABLE radios_fts \t\t\tUSING fts5(title, slogan UNINDEXED, radioId UNINDEXED, imageUrl "
    "UNINDEXED)",
    "CREATE VIRTUAL TABLE podcasts_fts\t\t\tUSING fts5(title, slogan UNINDEXED, podcastId UNINDEXED, imageUrl "
    "UNINDEXED)",
};

}  // namespace

FavoritesIndex::FavoritesIndex() : m_connection(std::make_unique<Platform::SqliteConnection>())
{
    if (m_connection->open(":memory:", kInMemoryOpenFlags) != Platform::SqliteCode::Ok) {
        logMessage("Database favorites indexer failed with error " + m_connection->errorMessage(), Util::LogCritical);
        m_connection->close();
        throw std::runtime_error("Unable to open database for indexer");
    }
    m_connection->execIgnoringResult("PRAGMA locking_mode = EXCLUSIVE");
    m_connection->execIgnoringResult("PRAGMA synchronous = FULL");
    m_connection->execIgnoringResult("PRAGMA foreign_keys = ON");
    // A table that cannot be created stays missing; the operations on it then fail alone.
    for (std::string_view sql : kCreateStatements)
        if (auto statement = Platform::SqliteStatement::tryPrepare(*m_connection, sql)) statement->stepResult();
}

FavoritesIndex::~FavoritesIndex()
{
    if (m_connection) m_connection->close();
}

}  // namespace Corvelane::Data
