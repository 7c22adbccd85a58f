// Sort-key recomputation after a locale change or an upgrade, and the locale change itself.

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SqlHelpers.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuError.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteStatement.h"

#include <limits>
#include <optional>

namespace Corvelane::Data {

bool LibraryDatabase::setDatabaseLocale(const std::string& localeIdentifier)
{
    return runSync([this, &localeIdentifier] {
        // The collators in use stay: the new locale takes effect, with new keys, at the next start.
        m_locale = Platform::icuCanonicalLocaleName(localeIdentifier);
        SqlHelpers::writePreferenceText(*m_db, SqlHelpers::replacePreference, "database_locale", m_locale);
        SqlHelpers::writePreferenceInteger(*m_db, SqlHelpers::replacePreference, "database_locale_version", 0);
        return true;
    });
}

std::int64_t LibraryDatabase::countItems()
{
    return runSync([this] {
        auto count = [this](const char* sql) -> std::int64_t {
            auto statement = Platform::SqliteStatement::tryPrepare(*m_db, sql);
            if (!statement || statement->stepResult() != Platform::SqliteCode::Row) return 0;
            return statement->columnInt64(0);
        };
        return count("SELECT COUNT(*) FROM ARTISTS") + 2 * count("SELECT COUNT(*) FROM ALBUMS") +
               4 * count("SELECT COUNT(*) FROM TRACKS");
    });
}

void LibraryDatabase::recomputeSortKeys(LibraryDatabase& database, bool check, SortKeyProgress progress)
{
    if (check) {
        auto version = database.runSync(
            [&database] { return SqlHelpers::readPreferenceInteger(*database.m_db, "database_locale_version"); });
        if (version && *version == currentLocaleVersion) {
            database.m_sortKeysCurrent.store(true, std::memory_order_release);
            progress(false, 0, 0);
            return;
        }
    }
    database.m_sortKeysCurrent.store(false, std::memory_order_release);
    const std::int64_t total = database.countItems() + 1;
    progress(true, total, 0);
    database.runAsync([&database, total, progress] { database.m_recomputePass(total, progress); });
}

namespace {

// Track rows per database task: small enough that a list or a remote request waiting behind
// the pass waits for one batch, not for the whole library.
constexpr std::int64_t kTrackBatch = 250;

// The per-row updates of the track keys, in their order, for one range of track ids. They
// read artists and albums, whose keys are current by then, and each row only itself, so
// running them range by range gives the same rows as running each over the whole table.
const char* const kTrackKeySql[] = {
    "UPDATE tracks SET sort_binary_artists = countBlob(track_sort_binary_artists(track_id)) WHERE track_id "
    "> ?1 AND track_id <= ?2",
    "UPDATE tracks SET sort_binary_composer = (SELECT countBlob(sort_binary_name) FROM artists WHERE "
    "artists.artist_id = tracks.composer_id)WHERE EXISTS (SELECT * FROM artists WHERE artists.artist_id = "
    "tracks.composer_id) AND track_id > ?1 AND track_id <= ?2",
    "UPDATE TRACKS SET sort_binary_title = binary_sort_key(sort_title) WHERE track_id > ?1 AND track_id <= ?2",
    "UPDATE tracks SET (sort_binary_album, sort_binary_album_artists) = (SELECT countBlob(sort_binary_title), "
    "sort_binary_album_artists FROM albums WHERE albums.album_id = tracks.album_id)WHERE EXISTS (SELECT * FROM "
    "albums WHERE albums.album_id = tracks.album_id) AND track_id > ?1 AND track_id <= ?2",
};

}  // namespace

struct LibraryDatabase::SortKeyPass {
    std::int64_t total = 0;
    std::int64_t count = 0;
    LibraryDatabase::SortKeyProgress progress;

    void post(bool running, std::int64_t done) const
    {
        auto callable = progress;
        std::int64_t all = total;
        Dispatch::runOnMain([callable, running, all, done] { callable(running, all, done); });
    }
    // Reports are posted every 20 calls only: a main-queue task per row would flood it.
    void countCall()
    {
        ++count;
        if (count % 20 == 19) post(true, count);
    }
};

void LibraryDatabase::m_recomputePass(std::int64_t total, const SortKeyProgress& progress)
{
    Platform::SqliteConnection& c = *m_db;
    auto state = std::make_shared<SortKeyPass>(SortKeyPass{total, 0, progress});
    c.registerFunction("binary_sort_key", 1, [this, state](Platform::SqliteFunctionCall& call) {
        std::string_view text = call.isNull(0) ? std::string_view() : call.text(0);
        call.resultBlob(text.empty() ? std::string() : Util::collationKey(text, sortCollator()));
        state->countCall();
    });
    c.registerFunction("countBlob", 1, [state](Platform::SqliteFunctionCall& call) {
        if (call.isNull(0)) call.resultNull();
        else call.resultBlob(call.blob(0));
        state->countCall();
    });

    SqlHelpers::runOnce(c, "DROP TRIGGER artist_update");
    if (auto statement = Platform::SqliteStatement::tryPrepare(c, "UPDATE ARTISTS SET sort_name = name WHERE sort_binary_name = ?")) {
        statement->bindBlob(1, "artist the");
        statement->stepResult();
    }
    state->count += 1;
    state->post(true, state->count);
    SqlHelpers::runOnce(c, SchemaSql::artistFtsUpdate);
    SqlHelpers::runOnce(c, "UPDATE ARTISTS SET sort_binary_name = binary_sort_key(sort_name)");
    SqlHelpers::runOnce(c, "DROP TRIGGER artist_fts_update");
    SqlHelpers::runOnce(c, SchemaSql::artistUpdate);
    SqlHelpers::runOnce(c, "DROP TRIGGER album_title_to_track");
    SqlHelpers::runOnce(c, "DROP TRIGGER album_artists_to_track");
    SqlHelpers::runOnce(c, "UPDATE ALBUMS SET sort_binary_title = binary_sort_key(sort_title)");
    SqlHelpers::runOnce(c, "UPDATE albums SET sort_binary_album_artists = countBlob(album_sort_binary_artists(album_id))");
    SqlHelpers::runOnce(c, SchemaSql::albumTitleToTrack);
    SqlHelpers::runOnce(c, SchemaSql::albumArtistsToTrack);
    // Artists and albums went in one task (their triggers are down meanwhile); the tracks
    // follow in batches, each queued behind whatever other work came in.
    m_recomputeTrackKeys(state, std::numeric_limits<std::int64_t>::min());
}

void LibraryDatabase::m_recomputeTrackKeys(const std::shared_ptr<SortKeyPass>& pass, std::int64_t after)
{
    Platform::SqliteConnection& c = *m_db;
    std::optional<std::int64_t> last;
    if (auto s = Platform::tryCachedStatement(c, "SELECT max(track_id) FROM (SELECT track_id FROM tracks WHERE "
                                                 "track_id > ? ORDER BY track_id LIMIT ?)")) {
        s->bindInt64(1, after).bindInt64(2, kTrackBatch);
        if (s->stepResult() == Platform::SqliteCode::Row && !s->columnIsNull(0)) last = s->columnInt64(0);
    }
    if (last) {
        c.execIgnoringResult("SAVEPOINT sort_key_batch");
        for (const char* sql : kTrackKeySql) {
            if (auto s = Platform::tryCachedStatement(c, sql)) {
                s->bindInt64(1, after).bindInt64(2, *last);
                s->stepResult();
            }
        }
        c.execIgnoringResult("RELEASE sort_key_batch");
        // Closed meanwhile: the version mark stays outdated, so the next start runs the pass.
        m_queueBehind([this, pass, from = *last] { m_recomputeTrackKeys(pass, from); });
        return;
    }
    c.removeFunction("binary_sort_key", 1);
    c.removeFunction("countBlob", 1);
    SqlHelpers::writePreferenceInteger(c, SqlHelpers::replacePreference, "database_locale_version",
                                       currentLocaleVersion);
    m_sortKeysCurrent.store(true, std::memory_order_release);
    pass->post(false, pass->total);
}

}  // namespace Corvelane::Data
