// SPDX-License-Identifier: GPL-3.0-or-later
// Sort-key recomputation after a locale change or an upgrade, and the locale change itself.

#include "foundation/text/TextFolding.h"
#include "library/db/ChangeState.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SortKeyPassStop.h"
#include "library/db/SqlHelpers.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuError.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteStatement.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
    // Behind the start's check of the file when it has not answered yet: the pass writes, and a
    // write on the database thread would hold it, and every read the window's start makes there,
    // until the check's end.
    database.runBehind([&database, total, progress] { database.m_recomputePass(total, progress); });
}

namespace {

// Set once, by a quit signal: no pass of the process goes on.
std::atomic<bool> g_everyPassStopped{false};

// Rows per database task: small enough that a list or a remote request waiting behind the
// pass waits for one batch, not for the whole library.
constexpr std::int64_t kBatchRows = 250;

// One step of the pass: statements run once, or updates run over a table a range of ids at
// a time. Each ranged update reads other tables and its own row only, so range by range it
// gives the rows a whole-table update gives. While the artist and album triggers are down,
// a change another task makes to an artist or album reaches the tracks through the track
// steps, which recompute every track from the artists and albums afterwards.
struct PassStep {
    std::vector<std::string_view> once;
    const char* rangeSql = nullptr;  // "...WHERE id > ?1 AND id <= ?2" texts follow
    std::vector<const char*> ranged;
};

const std::vector<PassStep>& passSteps()
{
    static const std::vector<PassStep> steps{
        {{SchemaSql::artistFtsUpdate},
         "SELECT max(artist_id) FROM (SELECT artist_id FROM artists WHERE artist_id > ? ORDER BY artist_id LIMIT ?)",
         {"UPDATE ARTISTS SET sort_binary_name = binary_sort_key(sort_name) WHERE artist_id > ?1 AND artist_id <= ?2"}},
        {{"DROP TRIGGER artist_fts_update", SchemaSql::artistUpdate, "DROP TRIGGER album_title_to_track",
          "DROP TRIGGER album_artists_to_track"},
         "SELECT max(album_id) FROM (SELECT album_id FROM albums WHERE album_id > ? ORDER BY album_id LIMIT ?)",
         {"UPDATE ALBUMS SET sort_binary_title = binary_sort_key(sort_title) WHERE album_id > ?1 AND album_id <= ?2",
          "UPDATE albums SET sort_binary_album_artists = countBlob(album_sort_binary_artists(album_id)) WHERE "
          "album_id > ?1 AND album_id <= ?2"}},
        {{SchemaSql::albumTitleToTrack, SchemaSql::albumArtistsToTrack},
         "SELECT max(track_id) FROM (SELECT track_id FROM tracks WHERE track_id > ? ORDER BY track_id LIMIT ?)",
         // One update a row: each row written, and its full-text entry refreshed by the
         // update trigger, once a batch instead of once a key. Every key reads the row's own
         // text, the artists or the albums, never another key of the row, so a row gets the
         // keys the updates one key at a time gave; the composer's and the album's stay as
         // they were, uncounted, where the row names none that exists.
         {"UPDATE tracks SET sort_binary_artists = countBlob(track_sort_binary_artists(track_id)), "
          "sort_binary_composer = CASE WHEN EXISTS (SELECT * FROM artists WHERE artists.artist_id = "
          "tracks.composer_id) THEN (SELECT countBlob(sort_binary_name) FROM artists WHERE artists.artist_id = "
          "tracks.composer_id) ELSE sort_binary_composer END, "
          "sort_binary_title = binary_sort_key(sort_title), "
          // Through collated_string (the same collator), which the work measure does not count.
          "sort_binary_location = collated_string(location_rel_path), "
          "sort_binary_album = CASE WHEN EXISTS (SELECT * FROM albums WHERE albums.album_id = tracks.album_id) "
          "THEN (SELECT countBlob(sort_binary_title) FROM albums WHERE albums.album_id = tracks.album_id) ELSE "
          "sort_binary_album END, "
          "sort_binary_album_artists = CASE WHEN EXISTS (SELECT * FROM albums WHERE albums.album_id = "
          "tracks.album_id) THEN (SELECT sort_binary_album_artists FROM albums WHERE albums.album_id = "
          "tracks.album_id) ELSE sort_binary_album_artists END "
          "WHERE track_id > ?1 AND track_id <= ?2"}},
    };
    return steps;
}

}  // namespace

void stopEverySortKeyPass()
{
    g_everyPassStopped.store(true, std::memory_order_release);
}

struct LibraryDatabase::SortKeyPass {
    std::int64_t total = 0;
    std::int64_t count = 0;
    LibraryDatabase::SortKeyProgress progress;
    std::size_t step = 0;
    bool stepStarted = false;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();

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
    // A quit that began before the pass did: nothing of it is started.
    if (m_sortKeyPassStopped.load(std::memory_order_acquire) || g_everyPassStopped.load(std::memory_order_acquire))
        return;
    Platform::SqliteConnection& c = *m_db;
    auto state = std::make_shared<SortKeyPass>();
    state->total = total;
    state->progress = progress;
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
    m_recomputeBatch(state);
}

void LibraryDatabase::m_recomputeBatch(const std::shared_ptr<SortKeyPass>& pass)
{
    Platform::SqliteConnection& c = *m_db;
    const auto& steps = passSteps();
    if (m_sortKeyPassStopped.load(std::memory_order_acquire) || g_everyPassStopped.load(std::memory_order_acquire)) {
        // The version mark stays outdated: the next start runs the pass again.
        c.removeFunction("binary_sort_key", 1);
        c.removeFunction("countBlob", 1);
        return;
    }
    while (pass->step < steps.size()) {
        const PassStep& step = steps[pass->step];
        if (!pass->stepStarted) {
            for (std::string_view sql : step.once) SqlHelpers::runOnce(c, sql);
            pass->stepStarted = true;
            pass->after = std::numeric_limits<std::int64_t>::min();
        }
        std::optional<std::int64_t> last;
        if (auto s = Platform::tryCachedStatement(c, step.rangeSql)) {
            s->bindInt64(1, pass->after).bindInt64(2, kBatchRows);
            if (s->stepResult() == Platform::SqliteCode::Row && !s->columnIsNull(0)) last = s->columnInt64(0);
        }
        if (!last) {
            ++pass->step;
            pass->stepStarted = false;
            continue;
        }
        // The batch's rows go out to the listeners with the pass's last write, all at once, not
        // a batch at a time: a list or a page that follows the library would read it again after
        // every batch, each read waiting for the next batch, and the main thread's queue, the
        // quit's request among them, would fall behind the pass. A list model's own quiet edit
        // under way stays quiet.
        bool signalled = false;
        {
            std::lock_guard lock(m_changes->mutex);
            signalled = std::exchange(m_changes->commitSignal, false);
        }
        c.execIgnoringResult("SAVEPOINT sort_key_batch");
        for (const char* sql : step.ranged) {
            if (auto s = Platform::tryCachedStatement(c, sql)) {
                s->bindInt64(1, pass->after).bindInt64(2, *last);
                s->stepResult();
            }
        }
        c.execIgnoringResult("RELEASE sort_key_batch");
        m_confirmCommitted();
        {
            std::lock_guard lock(m_changes->mutex);
            m_changes->commitSignal = signalled;
        }
        pass->after = *last;
        // Closed meanwhile: the version mark stays outdated, so the next start runs the pass.
        m_queueBehind([this, pass] { m_recomputeBatch(pass); });
        return;
    }
    c.removeFunction("binary_sort_key", 1);
    c.removeFunction("countBlob", 1);
    SqlHelpers::writePreferenceInteger(c, SqlHelpers::replacePreference, "database_locale_version",
                                       currentLocaleVersion);
    m_sortKeysCurrent.store(true, std::memory_order_release);
    // The progress reaches its whole before it closes: the counted calls end short of it.
    pass->post(true, pass->total);
    pass->post(false, pass->total);
}

}  // namespace Corvelane::Data
