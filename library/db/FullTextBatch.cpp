// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/FullTextBatch.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SqlHelpers.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <set>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

namespace Corvelane::Data {

namespace {

// The triggers that write full-text rows when rows are inserted or updated. The delete
// triggers stay: deletions are rare in a batch and need no later pass.
constexpr std::string_view deferredTriggers[] = {
    "tracks_fts_insert",        "tracks_fts_update",        "tracks_artists_fts_insert",
    "tracks_artists_fts_delete", "artists_fts_insert",      "artists_fts_update",
    "albums_fts_insert",        "albums_fts_update",        "albums_artists_fts_insert",
    "albums_artists_fts_delete",
};

// The paused triggers that fire on inserts; the others fire on the updates and deletes a
// batch makes seldom.
constexpr std::string_view insertTriggers[] = {
    "tracks_fts_insert", "tracks_artists_fts_insert", "artists_fts_insert", "albums_fts_insert",
    "albums_artists_fts_insert",
};

// A table's full-text row as its insert trigger makes it and its update trigger rewrites it,
// from the row as it stands at the end of the batch. The inserts take the rows by runs of
// consecutive ids ([first, last] pairs in a JSON array): a batch's new rows nearly always make
// one run, read in one pass along the table, where a set of single ids would be gathered into a
// temporary index first and each row then looked up in turn. The inserts, a thousand rows at a time,
// read the album title and the artists' names by the queries of get_album_title,
// get_track_artists, get_album_artists and get_artist_name written into the statement: no
// function call, with its own statement's step and reset, per row and text. A row with one
// artist, nearly every row, takes its name without the sort that orders several. The links
// tables have no rows of their own: a save that changes a track's or an album's artists
// writes that track or album too.
struct FullTextTarget {
    const char* table;  // as the schema declares it, as change tracking reports it
    const char* insertSql;
    const char* updateSql;
};

constexpr FullTextTarget targets[] = {
    {"TRACKS",
     "INSERT INTO tracks_fts(rowid, title, grouping, album, artists, composer, is_favorite) SELECT track_id, title, "
     "grouping, (SELECT title FROM albums AS album WHERE album.album_id = tracks.album_id), CASE (SELECT count(*) "
     "FROM tracks_artists WHERE tracks_artists.track_id = tracks.track_id) WHEN 0 THEN NULL WHEN 1 THEN (SELECT name "
     "FROM artists NATURAL JOIN tracks_artists WHERE tracks_artists.track_id = tracks.track_id) ELSE (SELECT "
     "group_concat(name,', ') FROM ( SELECT name FROM artists NATURAL JOIN tracks_artists WHERE "
     "tracks_artists.track_id = tracks.track_id ORDER BY sort_binary_name)) END, (SELECT name FROM artists AS composer "
     "WHERE composer.artist_id = tracks.composer_id), favorite_date IS NOT NULL FROM json_each(?1) AS run CROSS JOIN tracks WHERE track_id BETWEEN run.value ->> 0 "
     "AND run.value ->> 1 AND source = 0",
     "UPDATE tracks_fts SET (title, grouping, album, artists, composer, is_favorite) = (SELECT title, grouping, "
     "get_album_title(album_id), get_track_artists(track_id), get_artist_name(composer_id), favorite_date IS NOT "
     "NULL FROM tracks WHERE track_id = ?1) WHERE rowid = ?1 AND EXISTS (SELECT 1 FROM tracks WHERE track_id = ?1 "
     "AND source = 0)"},
    {"ARTISTS",
     "INSERT INTO artists_fts(rowid, name, is_performer, is_composer, is_ensemble, is_favorite) SELECT artist_id, "
     "name, is_performer, is_composer, is_ensemble, favorite_date IS NOT NULL FROM json_each(?1) AS run CROSS JOIN "
     "artists WHERE artist_id BETWEEN run.value ->> 0 AND run.value ->> 1 AND source = 0",
     "UPDATE artists_fts SET (name, is_performer, is_composer, is_ensemble, is_favorite) = (SELECT name, "
     "is_performer, is_composer, is_ensemble, favorite_date IS NOT NULL FROM artists WHERE artist_id = ?1) WHERE "
     "rowid = ?1 AND EXISTS (SELECT 1 FROM artists WHERE artist_id = ?1 AND source = 0)"},
    {"ALBUMS",
     "INSERT INTO albums_fts(rowid, title, artists, composer, is_favorite) SELECT album_id, title, CASE (SELECT "
     "count(*) FROM albums_artists WHERE albums_artists.album_id = albums.album_id) WHEN 0 THEN NULL WHEN 1 THEN "
     "(SELECT name FROM artists NATURAL JOIN albums_artists WHERE albums_artists.album_id = albums.album_id) ELSE "
     "(SELECT group_concat(name,', ') FROM ( SELECT name FROM artists NATURAL JOIN albums_artists WHERE "
     "albums_artists.album_id = albums.album_id ORDER BY sort_binary_name)) END, (SELECT name FROM artists AS composer "
     "WHERE composer.artist_id = albums.composer_id), favorite_date IS NOT NULL FROM json_each(?1) AS run CROSS JOIN albums WHERE album_id BETWEEN run.value ->> 0 AND "
     "run.value ->> 1 AND source = 0",
     "UPDATE albums_fts SET (title, artists, composer, is_favorite) = (SELECT title, get_album_artists(album_id), "
     "get_artist_name(composer_id), favorite_date IS NOT NULL FROM albums WHERE album_id = ?1) WHERE rowid = ?1 AND "
     "EXISTS (SELECT 1 FROM albums WHERE album_id = ?1 AND source = 0)"},
};

std::string_view triggerName(std::string_view createSql)
{
    constexpr std::string_view prefix = "CREATE TRIGGER ";
    if (createSql.substr(0, prefix.size()) != prefix)
        return {};
    createSql.remove_prefix(prefix.size());
    return createSql.substr(0, createSql.find(' '));
}

// The condition a deferred trigger carries: it stands down while the batch's row is in
// library_fts_pause. A plain table rather than a function of ours, so the triggers still work
// in any program that opens the file; the row is written and removed inside the batch's
// transaction, so no committed state, and no state a crash leaves, ever holds it. The
// "_fts_" in its name keeps its row out of the change notifications, as full-text bookkeeping.
constexpr std::string_view pauseCondition = "NOT EXISTS (SELECT 1 FROM library_fts_pause)";

// A trigger's statement with the pause condition joined to its WHEN clause, or given one.
std::string pausable(std::string_view createSql)
{
    const std::size_t begin = createSql.find(" BEGIN ");
    if (begin == std::string_view::npos)
        return {};
    const std::string_view head = createSql.substr(0, begin);
    const bool hasWhen = head.find(" WHEN ") != std::string_view::npos;
    return std::string(head) + (hasWhen ? " AND " : " WHEN ") + std::string(pauseCondition) +
           std::string(createSql.substr(begin));
}

bool isDeferred(std::string_view name)
{
    for (std::string_view deferred : deferredTriggers)
        if (name == deferred)
            return true;
    return false;
}

}  // namespace

FullTextBatch::FullTextBatch(LibraryDatabase& database) : m_database(database)
{
    Platform::SqliteConnection& c = database.connection();
    if (!c.inTransaction())
        return;
    m_mark = database.writtenRowsMark();
    if (!m_mark)
        return;
    if (!m_guardInstalled(c) && !m_installGuard(c))
        m_failed = true;
    auto pause = c.tryCachedStatement("INSERT INTO library_fts_pause (paused) VALUES (1)");
    if (!pause || pause->stepResult() != Platform::SqliteCode::Done)
        m_failed = true;
}

bool FullTextBatch::m_guardInstalled(Platform::SqliteConnection& c)
{
    std::string names;
    for (std::string_view name : deferredTriggers)
        names += std::string(names.empty() ? "'" : ",'") + std::string(name) + "'";
    const std::string sql = "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                            ") AND instr(sql, '" + std::string(pauseCondition) + "') > 0";
    auto s = c.tryCachedStatement(sql);
    return s && s->stepResult() == Platform::SqliteCode::Row &&
           s->columnInt64(0) == static_cast<std::int64_t>(std::size(deferredTriggers));
}

bool FullTextBatch::m_installGuard(Platform::SqliteConnection& c)
{
    bool ok = SqlHelpers::runOnce(c, "CREATE TABLE IF NOT EXISTS library_fts_pause (paused INTEGER)") ==
              Platform::SqliteCode::Done;
    for (std::string_view sql : SchemaSql::fullTextTriggers) {
        const std::string_view name = triggerName(sql);
        if (!isDeferred(name))
            continue;
        const std::string guarded = pausable(sql);
        ok = ok && !guarded.empty() &&
             SqlHelpers::runOnce(c, "DROP TRIGGER IF EXISTS " + std::string(name)) == Platform::SqliteCode::Done &&
             SqlHelpers::runOnce(c, guarded) == Platform::SqliteCode::Done;
    }
    return ok;
}

bool FullTextBatch::setAsideInsertTriggers()
{
    if (!m_mark || m_failed || !m_setAside.empty())
        return false;
    Platform::SqliteConnection& c = m_database.connection();
    std::string names;
    for (std::string_view name : insertTriggers)
        names += std::string(names.empty() ? "'" : ",'") + std::string(name) + "'";
    // Only triggers that carry the pause: one without it would have written rows.
    auto s = c.tryCachedStatement("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                                  ") AND instr(sql, '" + std::string(pauseCondition) + "') > 0 ORDER BY name");
    if (!s)
        return false;
    std::vector<std::pair<std::string, std::string>> found;
    while (s->stepResult() == Platform::SqliteCode::Row)
        found.emplace_back(s->columnText(0), s->columnText(1));
    s->reset();
    if (found.size() != std::size(insertTriggers))
        return false;
    for (const auto& [name, sql] : found) {
        if (SqlHelpers::runOnce(c, "DROP TRIGGER " + name) == Platform::SqliteCode::Done) {
            m_setAside.push_back(sql);
            continue;
        }
        // The batch goes on with its triggers, only slower.
        for (const std::string& dropped : std::exchange(m_setAside, {}))
            if (SqlHelpers::runOnce(c, dropped) != Platform::SqliteCode::Done)
                m_failed = true;
        return false;
    }
    return true;
}

bool FullTextBatch::holdMerges()
{
    if (!m_mark || m_failed || !m_heldMerges.empty())
        return false;
    Platform::SqliteConnection& c = m_database.connection();
    for (const char* table : {"tracks_fts", "artists_fts", "albums_fts"}) {
        const std::string name(table);
        auto stored = c.tryCachedStatement("SELECT v FROM " + name + "_config WHERE k = 'automerge'");
        if (!stored)
            break;
        const int code = stored->stepResult();
        if (code != Platform::SqliteCode::Row && code != Platform::SqliteCode::Done)
            break;
        std::optional<std::int64_t> setting;
        if (code == Platform::SqliteCode::Row)
            setting = stored->columnInt64(0);
        stored.release();
        if (SqlHelpers::runOnce(c, "INSERT INTO " + name + "(" + name + ", rank) VALUES('automerge', 0)") !=
            Platform::SqliteCode::Done)
            break;
        m_heldMerges.emplace_back(name, std::move(setting));
    }
    if (m_heldMerges.size() == 3)
        return true;
    m_restoreMerges(m_database.connection());
    return false;
}

bool FullTextBatch::m_restoreMerges(Platform::SqliteConnection& c)
{
    bool ok = true;
    for (const auto& [name, setting] : std::exchange(m_heldMerges, {})) {
        // None stored means FTS5's default: given first, so that the table's own copy of its
        // settings follows, then the row taken out again.
        auto set = c.tryCachedStatement("INSERT INTO " + name + "(" + name + ", rank) VALUES('automerge', ?1)");
        if (!set || set->bindInt64(1, setting.value_or(4)).stepResult() != Platform::SqliteCode::Done)
            ok = false;
        else if (!setting &&
                 SqlHelpers::runOnce(c, "DELETE FROM " + name + "_config WHERE k = 'automerge'") !=
                     Platform::SqliteCode::Done)
            ok = false;
    }
    return ok;
}

bool FullTextBatch::finish()
{
    if (!m_mark)
        return true;
    Platform::SqliteConnection& c = m_database.connection();
    // Back before the rows of the batch are committed, in the words the file held them in.
    for (const std::string& sql : std::exchange(m_setAside, {}))
        if (!m_failed && SqlHelpers::runOnce(c, sql) != Platform::SqliteCode::Done)
            m_failed = true;
    // Inserted rows first; rows only updated take the update's values once. A row inserted
    // and then deleted in the batch is found by neither statement.
    std::set<std::pair<int, std::int64_t>> inserted;
    std::set<std::pair<int, std::int64_t>> updated;
    for (const auto& [operation, change] : m_database.writtenRowsSince(*m_mark)) {
        for (int i = 0; i < static_cast<int>(std::size(targets)); ++i) {
            if (strcasecmp(change.table.c_str(), targets[i].table) != 0)
                continue;
            if (operation == Platform::SqliteOperation::Insert)
                inserted.emplace(i, change.rowid);
            else if (operation == Platform::SqliteOperation::Update)
                updated.emplace(i, change.rowid);
        }
    }
    for (const auto& row : inserted)
        updated.erase(row);
    // The inserted rows of a table in one statement, their ids as runs: FTS5 writes out
    // what it holds at the start of every statement transaction. Rows only updated, few in a
    // batch, are looked up one by one by rowid, which the full-text table answers directly.
    for (int target = 0; target < static_cast<int>(std::size(targets)) && !m_failed; ++target) {
        // The set is in id order: each run ends where the next id is not one more.
        std::string runs;
        std::optional<std::pair<std::int64_t, std::int64_t>> run;
        const auto closeRun = [&] {
            runs += (runs.empty() ? "[[" : ",[") + std::to_string(run->first) + "," + std::to_string(run->second) + "]";
        };
        for (const auto& [of, rowid] : inserted) {
            if (of != target)
                continue;
            if (run && rowid == run->second + 1) {
                run->second = rowid;
                continue;
            }
            if (run)
                closeRun();
            run.emplace(rowid, rowid);
        }
        if (!run)
            continue;
        closeRun();
        auto s = c.tryCachedStatement(targets[target].insertSql);
        if (!s || s->bindText(1, runs + "]").stepResult() != Platform::SqliteCode::Done)
            m_failed = true;
    }
    for (const auto& [target, rowid] : updated) {
        if (m_failed)
            break;
        auto s = c.tryCachedStatement(targets[target].updateSql);
        if (!s || s->bindInt64(1, rowid).stepResult() != Platform::SqliteCode::Done)
            m_failed = true;
    }
    // After the rows: the first statement after them writes out what FTS5 holds, unmerged.
    if (!m_heldMerges.empty() && !m_restoreMerges(c))
        m_failed = true;
    if (!m_failed) {
        auto resume = c.tryCachedStatement("DELETE FROM library_fts_pause");
        if (!resume || resume->stepResult() != Platform::SqliteCode::Done)
            m_failed = true;
    }
    m_mark.reset();
    if (m_failed)
        logMessage("Library: full-text rows of a batch could not be written: " + c.errorMessage(), Util::LogError);
    return !m_failed;
}

}  // namespace Corvelane::Data
