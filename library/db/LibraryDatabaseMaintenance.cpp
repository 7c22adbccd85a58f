// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the library file sound and small: integrity check, VACUUM, and the removal of rows
// nothing uses any more.

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/ChangeState.h"
#include "library/db/PageCacheBound.h"
#include "library/db/SqlHelpers.h"
#include "library/db/WriteScope.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>

namespace Corvelane::Data {

// Back on the main thread after a maintenance task: tracking comes back and the caller hears
// the outcome, unless the library was closed (or destroyed) meanwhile; then nothing happens.
void LibraryDatabase::m_finishMaintenance(const std::weak_ptr<ChangeState>& weak, std::function<void()> completion)
{
    Dispatch::runOnMain([weak, completion = std::move(completion)] {
        auto state = weak.lock();
        if (!state) return;
        {
            std::shared_lock lifetime(state->lifetime);
            if (!state->open) return;
            try {
                state->owner->installChangeTracking();
            } catch (const std::exception& error) {
                logMessage(std::string("Change tracking not restored: ") + error.what(), Util::LogError);
                return;
            }
        }
        // Outside the lifetime lock: the completion may close the library.
        completion();
    });
}

void LibraryDatabase::integrityCheck(std::function<void(const std::string&)> completion)
{
    m_integrityCheck(false, std::move(completion));
}

void LibraryDatabase::reindexAndCheck(std::function<void(const std::string&)> completion)
{
    m_integrityCheck(true, std::move(completion));
}

void LibraryDatabase::m_integrityCheck(bool reindexFirst, std::function<void(const std::string&)> completion)
{
    stopChangeTracking();
    std::weak_ptr<ChangeState> weak = m_changes;
    runAsync([this, weak, reindexFirst, completion = std::move(completion)] {
        if (reindexFirst && SqlHelpers::runOnce(*m_db, "REINDEX") != Platform::SqliteCode::Done) {
            const std::string reason = m_db->errorMessage();
            logMessage("REINDEX failed: " + reason, Util::LogError);
            m_finishMaintenance(weak, [completion, reason] { completion(reason); });
            return;
        }
        const std::string result = m_checkFile("PRAGMA integrity_check");
        m_finishMaintenance(weak, [completion, result] { completion(result); });
    });
}

std::string LibraryDatabase::m_checkFile(const char* check)
{
    // A read that failed before the check is not the check's.
    m_db->readFailedSinceNoted();
    const int metBefore = m_db->readFailuresMet();
    std::optional<std::string> found;
    // SQLite's primary code when the check could not be prepared.
    int notPrepared = Platform::SqliteCode::Ok;
    if (auto statement = Platform::SqliteStatement::tryPrepare(*m_db, check)) {
        if (statement->stepResult() == Platform::SqliteCode::Row && !statement->columnIsNull(0))
            found = statement->columnText(0);
    } else {
        notPrepared = m_db->errorCode() & 0xff;
        found = m_db->errorMessage();
    }
    // SQLite's checks list a page they could not read among the problems they find: the disk's
    // failure, not the file's. Only a check that read every page it asked for can say that the
    // file is damaged; one that did not finds nothing, and the failed read is told as such.
    if (m_db->readFailedSinceNoted() || m_db->readFailuresMet() != metBefore) {
        logMessage(std::string("The check of the library file ") + m_path + " could not read the whole file (" +
                       found.value_or(m_db->errorMessage()) + "); the file is not taken for damaged",
                   Util::LogError);
        return "Unknown error";
    }
    if (!found)
        return "Unknown error";
    // A check that SQLite could not even prepare for the damage it met is damage too (the
    // statement's result has marked it so); one it could not prepare for another reason (an
    // input/output error, no memory) is not.
    if (*found != "ok" && notPrepared == Platform::SqliteCode::Ok)
        markDamaged();
    return *found;
}

std::string LibraryDatabase::quickCheck()
{
    return m_checkFile("PRAGMA quick_check");
}

void LibraryDatabase::vacuum(std::function<void(bool succeeded)> completion)
{
    stopChangeTracking();
    std::weak_ptr<ChangeState> weak = m_changes;
    runAsync([this, weak, completion = std::move(completion)] {
        int code = SqlHelpers::runOnce(*m_db, "VACUUM");
        const bool succeeded = code == Platform::SqliteCode::Done;
        if (!succeeded) logMessage("VACUUM failed: " + m_db->errorMessage(), Util::LogError);
        m_finishMaintenance(weak, [completion, succeeded] { completion(succeeded); });
    });
}

namespace {

using Ids = std::vector<std::int64_t>;

// The ids of the table that none of the lists in use holds.
Ids unusedIds(const Ids& all, const std::vector<Ids>& inUse)
{
    std::set<std::int64_t> used;
    for (const Ids& list : inUse) used.insert(list.begin(), list.end());
    Ids orphans;
    std::copy_if(all.begin(), all.end(), std::back_inserter(orphans), [&](std::int64_t id) { return !used.count(id); });
    return orphans;
}

// Deletes the ids in one unit: its own transaction, or a savepoint inside the caller's. On any
// failure the stage is rolled back and SqliteError thrown.
void deleteIds(LibraryDatabase& database, const char* deleteSql, const Ids& ids)
{
    if (ids.empty()) return;
    Platform::SqliteConnection& connection = database.connection();
    WriteScope scope(database, "delete_unused");
    if (!scope.opened()) throw Platform::SqliteError(connection.errorCode(), scope.error());
    auto statementLoan = connection.cachedStatement(deleteSql);
    Platform::SqliteStatement& statement = *statementLoan;
    for (std::int64_t id : ids) {
        statement.bindInt64(1, id);
        statement.run();
        statement.reset();
    }
    if (!scope.commit()) throw Platform::SqliteError(Platform::SqliteCode::Error, scope.error());
}

void removeStage(LibraryDatabase& database, const std::vector<const char*>& inUseQueries, const char* allQuery,
                 const char* deleteSql)
{
    Platform::SqliteConnection& connection = database.connection();
    std::vector<Ids> inUse;
    for (const char* query : inUseQueries) inUse.push_back(SqlHelpers::readIds(connection, query));
    deleteIds(database, deleteSql, unusedIds(SqlHelpers::readIds(connection, allQuery), inUse));
}

int reportFailure(const char* what, const Platform::SqliteError& error)
{
    logMessage(std::string(what) + " failed: " + error.what(), Util::LogError);
    return error.code() ? error.code() : Platform::SqliteCode::Error;
}

// One stage of the sweep: the rows of its table that nothing uses, read and deleted in one
// unit. Database thread.
void removeOrphanStage(LibraryDatabase& database, LibraryDatabase::OrphanStage stage)
{
    switch (stage) {
    case LibraryDatabase::OrphanStage::albums:
        removeStage(database, {"SELECT album_id FROM tracks WHERE album_id IS NOT NULL GROUP BY album_id ORDER BY album_id"},
                    "SELECT album_id FROM albums ORDER BY album_id", "DELETE FROM albums WHERE album_id = ?");
        return;
    case LibraryDatabase::OrphanStage::artists:
        // Every role an artist can hold keeps it: deleting a conductor, soloist, ensemble,
        // album composer or favourite would null those links through the foreign keys.
        removeStage(database,
                    {"SELECT artist_id FROM tracks_artists WHERE artist_id IS NOT NULL GROUP BY artist_id ORDER BY artist_id",
                     "SELECT composer_id FROM tracks WHERE composer_id IS NOT NULL GROUP BY composer_id ORDER BY composer_id",
                     "SELECT artist_id FROM albums_artists WHERE artist_id IS NOT NULL GROUP BY artist_id ORDER BY artist_id",
                     "SELECT soloist_id FROM tracks WHERE soloist_id IS NOT NULL GROUP BY soloist_id ORDER BY soloist_id",
                     "SELECT conductor_id FROM tracks WHERE conductor_id IS NOT NULL GROUP BY conductor_id ORDER BY conductor_id",
                     "SELECT ensemble_id FROM tracks WHERE ensemble_id IS NOT NULL GROUP BY ensemble_id ORDER BY ensemble_id",
                     "SELECT composer_id FROM albums WHERE composer_id IS NOT NULL GROUP BY composer_id ORDER BY composer_id",
                     "SELECT artist_id FROM artists WHERE favorite_date IS NOT NULL ORDER BY artist_id"},
                    "SELECT artist_id FROM artists ORDER BY artist_id", "DELETE FROM artists WHERE artist_id = ?");
        return;
    case LibraryDatabase::OrphanStage::images:
        removeStage(database,
                    {"SELECT frontcover_image_id FROM albums WHERE frontcover_image_id IS NOT NULL GROUP BY frontcover_image_id ORDER BY frontcover_image_id",
                     "SELECT image_id FROM artists WHERE image_id IS NOT NULL GROUP BY image_id ORDER BY image_id",
                     "SELECT image_id FROM playlists WHERE image_id IS NOT NULL GROUP BY image_id ORDER BY image_id"},
                    "SELECT image_id FROM images ORDER BY image_id", "DELETE FROM images WHERE image_id = ?");
        return;
    }
}

}  // namespace

int LibraryDatabase::deleteOrphans(bool imagesOnly)
{
    return runSync([this, imagesOnly] {
        try {
            if (!imagesOnly) {
                removeOrphanStage(*this, OrphanStage::albums);
                removeOrphanStage(*this, OrphanStage::artists);
            }
            removeOrphanStage(*this, OrphanStage::images);
        } catch (const Platform::SqliteError& error) {
            return reportFailure("Orphan removal", error);
        }
        return 0;
    });
}

int LibraryDatabase::deleteOrphans(OrphanStage stage)
{
    return runSync([this, stage] {
        try {
            removeOrphanStage(*this, stage);
        } catch (const Platform::SqliteError& error) {
            return reportFailure("Orphan removal", error);
        }
        return 0;
    });
}

int LibraryDatabase::deleteUnreferencedStreamingTracks(const std::set<std::int64_t>& stillNamed)
{
    return runSync([this, &stillNamed] {
        Platform::SqliteConnection& c = *m_db;
        const PageCacheBound bound(c);
        try {
            std::set<std::int64_t> keep = stillNamed;
            auto addAll = [&keep](const Ids& ids) { keep.insert(ids.begin(), ids.end()); };
            addAll(SqlHelpers::readIds(c, "SELECT track_id FROM PLAYLISTS_TRACKS WHERE track_id IS NOT NULL GROUP BY track_id ORDER BY track_id"));
            Ids favouriteArtists = SqlHelpers::readIds(
                c, "SELECT artist_id FROM artists WHERE source != 0 AND favorite_date IS NOT NULL GROUP BY artist_id ORDER BY artist_id");

            auto idsFor = [](Platform::SqliteStatement& statement, std::int64_t id, int parameters) {
                for (int i = 1; i <= parameters; ++i) statement.bindInt64(i, id);
                Ids ids;
                while (statement.step()) ids.push_back(statement.columnInt64(0));
                statement.reset();
                return ids;
            };
            std::set<std::int64_t> albums;
            {
                auto byArtistLoan = c.cachedStatement("SELECT album_id FROM albums_artists WHERE artist_id = ? GROUP BY album_id ORDER BY album_id");
                Platform::SqliteStatement& byArtist = *byArtistLoan;
                for (auto artist : favouriteArtists) for (auto id : idsFor(byArtist, artist, 1)) albums.insert(id);
                auto byComposerLoan = c.cachedStatement("SELECT album_id FROM albums WHERE composer_id = ? GROUP BY album_id ORDER BY album_id");
                Platform::SqliteStatement& byComposer = *byComposerLoan;
                for (auto artist : favouriteArtists) for (auto id : idsFor(byComposer, artist, 1)) albums.insert(id);
                for (auto id : SqlHelpers::readIds(c, "SELECT album_id FROM albums WHERE source != 0 AND favorite_date IS NOT NULL GROUP BY album_id ORDER BY album_id"))
                    albums.insert(id);
            }
            {
                auto tracksOfAlbumLoan = c.cachedStatement("SELECT track_id FROM tracks WHERE album_id = ? GROUP BY track_id ORDER BY track_id");
                Platform::SqliteStatement& tracksOfAlbum = *tracksOfAlbumLoan;
                for (auto album : albums) addAll(idsFor(tracksOfAlbum, album, 1));
            }
            addAll(SqlHelpers::readIds(c, "SELECT track_id FROM tracks WHERE source != 0 AND favorite_date != 0 GROUP BY track_id ORDER BY track_id"));
            {
                auto linkedLoan = c.cachedStatement("SELECT track_id FROM tracks_artists WHERE artist_id = ? GROUP BY track_id ORDER BY track_id");
                Platform::SqliteStatement& linked = *linkedLoan;
                for (auto artist : favouriteArtists) addAll(idsFor(linked, artist, 1));
                auto rolesLoan = c.cachedStatement("SELECT track_id FROM tracks WHERE composer_id = ? OR soloist_id = ? OR ensemble_id = ? OR conductor_id = ?  GROUP BY track_id ORDER BY track_id");
                Platform::SqliteStatement& roles = *rolesLoan;
                for (auto artist : favouriteArtists) addAll(idsFor(roles, artist, 4));
            }
            Ids candidates = SqlHelpers::readIds(c, "SELECT track_id FROM tracks WHERE source != 0 ORDER BY track_id");
            Ids remove;
            std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(remove),
                         [&keep](std::int64_t id) { return !keep.count(id); });
            deleteIds(*this, "DELETE FROM tracks WHERE track_id = ?", remove);
        } catch (const Platform::SqliteError& error) {
            return reportFailure("Streaming track removal", error);
        }
        return 0;
    });
}

}  // namespace Corvelane::Data
