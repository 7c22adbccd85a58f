// SPDX-License-Identifier: GPL-3.0-or-later
// Removing 1,000 and 10,000 library tracks spread over 50 playlists: ours (the snapshot for
// the undo, the transaction with a savepoint per track, the renumbering, the orphan clean-up)
// beside the same reads and writes prepared once and stepped straight through SQLite in one
// transaction. The undo of our deletion is timed on its own.

#include "bench/library/LibraryBench.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <set>

using namespace Corvelane;

namespace {

// Builds a scratch SQLite library once, copies it afresh for each timed run, and times the removal
// of half its tracks in two ways. Each benchmark hands a pair of closures to Bench::Interleaved. A
// closure opens its copy with fresh(), loads the doomed tracks from it and only then starts its
// clock, so that setup stays out of the seconds it returns. That order is required, because
// tracksToDelete() reads from the database that fresh() opened. One benchmark times the undo apart
// from the deletion; the other times undo and redo together against the same steps called
// directly.
constexpr int kPlaylists = 50;
// Each side deletes from a fresh copy of the file; the large case is slow on both sides
// (every delete scans the playlist entries for its cascade), so it runs fewer times.
int repetitionsFor(int deleted) { return deleted > 1000 ? 1 : 5; }

// A library of twice `deleted` local tracks (ten per album, one artist per album), each track
// in one of 50 plain playlists; every other track is the one removed.
struct DeletionLibrary {
    // Path of the library as generated. After the constructor closes it, it serves only as the
    // source of copies, so the runs all start from the same rows.
    std::string base;
    std::string work;
    // The open working copy, null until the first fresh(). The next fresh() replaces it, which
    // ends the life of any reference returned earlier.
    std::unique_ptr<Data::LibraryDatabase> db;

    // The SQL divides the track count by ten with integer arithmetic, so `deleted` must be a
    // multiple of five for each track's album to exist. For 1,000 deletions there are 2,000
    // tracks, and the recursion runs i from 0 to 199, giving 200 artists and 200 albums.
    explicit DeletionLibrary(int deleted)
    {
        const auto folder = std::filesystem::temp_directory_path();
        base = (folder / ("corvelane-bench-deletion-" + std::to_string(deleted) + ".cvldb")).string();
        work = (folder / ("corvelane-bench-deletion-" + std::to_string(deleted) + "-work.cvldb")).string();
        auto made = Bench::newBenchLibrary(base);
        const std::string tracks = std::to_string(2 * deleted);
        made->runSync([&] {
            auto& c = made->connection();
            c.exec("BEGIN");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + tracks +
                   " / 10 - 1) INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, "
                   "source) SELECT i + 1, 'Artist ' || i, 'Artist ' || i, 'Artist ' || i, X'00', 0 FROM n");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + tracks +
                   " / 10 - 1) INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                   "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source) SELECT i + 1, 'Album ' || i, "
                   "'Album ' || i, 'Album ' || i, X'00', 'dev', 'Album ' || i, 44100, 16, 0 FROM n");
            // Album n is credited to artist n. deleteStraight() relies on these equal ids when it
            // looks up an artist by an album's id.
            c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, album_id FROM albums");
            // Ids start at 1 while i starts at 0: i = 23 makes track 24, in album 3 (titled 'Album
            // 2'), with track number 4 and path 'Album 2/T23.flac'.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + tracks +
                   " - 1) INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, "
                   "album_id, last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, "
                   "bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, location_type, source, "
                   "file_type, track_number) SELECT i + 1, 'T' || i, 'T' || i, 'T' || i, X'00', i / 10 + 1, 1000, "
                   "1000, 1.0, 0, 1411, 44100, 16, 'dev', 'Album ' || (i / 10) || '/T' || i || '.flac', 'Album ' || "
                   "(i / 10), 1, 0, 'flac', i % 10 + 1 FROM n");
            c.exec("INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, album_id FROM tracks");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kPlaylists - 1) +
                   ") INSERT INTO playlists (playlist_id, title, type) SELECT i + 1, 'P' || i, 0 FROM n");
            // Tracks are dealt out in turn, with positions counted from 0 in each playlist: track
            // 1 gets playlist 1, position 0; track 50 gets playlist 50, position 0; track 51 gets
            // playlist 1, position 1.
            c.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT (track_id - 1) % " +
                   std::to_string(kPlaylists) + " + 1, (track_id - 1) / " + std::to_string(kPlaylists) +
                   ", track_id FROM tracks");
            c.exec("COMMIT");
        });
        // Closed here so that fresh() never copies the file while a connection still has it open.
        made->close();
    }
    ~DeletionLibrary()
    {
        // The working copy is closed before its file is removed; db is still null if fresh() was
        // never called.
        if (db) db->close();
        db.reset();
        std::filesystem::remove(base);
        std::filesystem::remove(work);
    }
    // The library as made, open.
    Data::LibraryDatabase& fresh()
    {
        // The previous copy must be closed before the file under it is overwritten, and whatever
        // the last run changed goes with it.
        if (db) db->close();
        db.reset();
        std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
        db = std::make_unique<Data::LibraryDatabase>(work);
        db->ensureSqlFunctions();
        return *db;
    }
    // Picks the odd ids: 1,000 deletions take tracks 1, 3, ... 1999 out of 2,000, so each album
    // loses five of its ten tracks and keeps the other five. Call fresh() first, and ask for no
    // more than the constructor was given, or the ids run past the last track.
    std::vector<Data::Track> tracksToDelete(int deleted)
    {
        std::vector<Data::Track> tracks;
        for (int i = 0; i < deleted; ++i) tracks.push_back(Data::Track::loadById(db.get(), 2 * i + 1, false));
        db->runSync([&] { Data::Track::reloadTracks(tracks, 0, tracks.size(), db.get()); });
        return tracks;
    }
};

// Owns one statement and finalizes it on destruction. It is handed around by pointer, since a copy
// would finalize the same statement a second time. It must be gone before its connection closes.
struct Prepared {
    sqlite3_stmt* statement = nullptr;
    Prepared(sqlite3* connection, const char* sql) { sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr); }
    ~Prepared() { sqlite3_finalize(statement); }
    // Runs the statement to its end, discarding the rows: a read pays for fetching them, while an
    // INSERT, UPDATE or DELETE finishes on the first step. The reset is what lets the next
    // sqlite3_bind call succeed, as SQLite refuses to bind to a statement that is still under way.
    void stepAll()
    {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    }
};

// The same work straight through SQLite: read each track's row, artists and entries and its
// album once, store its trash row, delete it, renumber the playlists, purge the orphans.
void deleteStraight(Data::LibraryDatabase& db, const std::vector<Data::Track>& tracks)
{
    // The statements are locals of this closure, so they are finalized when it ends, after the
    // COMMIT and before deleteOrphans() runs.
    db.runSync([&] {
        sqlite3* c = db.connection().handle();
        Prepared row(c, "SELECT * FROM tracks WHERE track_id = ?");
        Prepared artists(c, "SELECT artist_id FROM tracks_artists WHERE track_id = ?");
        Prepared artist(c, "SELECT * FROM artists WHERE artist_id = ?");
        Prepared album(c, "SELECT * FROM albums WHERE album_id = ?");
        Prepared entries(c, "SELECT playlist_id, position FROM playlists_tracks WHERE track_id = ?");
        // One parameter, the track id, feeds the whole row; the artist names come from a subquery
        // tied to t.track_id. The LEFT JOIN still yields a row for a track without an album.
        Prepared trash(c,
                       "INSERT INTO trashed_tracks (title, album_title, artists_names, sample_rate, bitdepth, "
                       "total_time_seconds, disc_number, track_number, location_dev_uuid, location_rel_path, "
                       "location_type, file_type) SELECT t.title, al.title, (SELECT group_concat(name, ', ') FROM "
                       "tracks_artists JOIN artists USING (artist_id) WHERE track_id = t.track_id), t.sample_rate, "
                       "t.bitdepth, t.total_time_seconds, t.disc_number, t.track_number, t.location_dev_or_strmid, "
                       "t.location_rel_path, t.location_type, t.file_type FROM tracks t LEFT JOIN albums al USING "
                       "(album_id) WHERE t.track_id = ?");
        Prepared remove(c, "DELETE FROM tracks WHERE track_id = ?");
        Prepared positions(c, "SELECT track_id, position FROM playlists_tracks WHERE playlist_id = ? ORDER BY position");
        Prepared renumber(c, "UPDATE playlists_tracks SET position = ? WHERE playlist_id = ? AND track_id = ? AND position = ?");
        sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
        // Sets, so that an album shared by several tracks is read once and a playlist is visited
        // once in the second pass.
        std::set<std::int64_t> albums, playlists;
        for (const Data::Track& track : tracks) {
            for (Prepared* read : {&row, &artists, &entries}) {
                sqlite3_bind_int64(read->statement, 1, *track.track_id);
                // The entries are the one read whose result is kept: the playlist ids have to be
                // noted now, because the cascade takes the entries away with the track.
                if (read == &entries) {
                    while (sqlite3_step(entries.statement) == SQLITE_ROW) playlists.insert(sqlite3_column_int64(entries.statement, 0));
                    sqlite3_reset(entries.statement);
                } else {
                    read->stepAll();
                }
            }
            // insert().second is true only the first time an album is seen. With 1,000 tracks and
            // five from each album, the two reads below run 200 times.
            if (track.album_id && albums.insert(*track.album_id).second) {
                sqlite3_bind_int64(album.statement, 1, *track.album_id);
                album.stepAll();
                // The album's id stands in for the artist's, which holds only because the
                // generated library gives both the same number.
                sqlite3_bind_int64(artist.statement, 1, *track.album_id);
                artist.stepAll();
            }
            // The trash row is selected from the live track, album and artist rows, so it has to
            // be written before the DELETE below.
            sqlite3_bind_int64(trash.statement, 1, *track.track_id);
            trash.stepAll();
            sqlite3_bind_int64(remove.statement, 1, *track.track_id);
            remove.stepAll();
        }
        for (std::int64_t playlist : playlists) {
            // The rows are gathered and the query reset before any update, since changing
            // positions while a query ordered by them is still running could skip rows or return
            // them twice.
            std::vector<std::pair<std::int64_t, std::int64_t>> rows;
            sqlite3_bind_int64(positions.statement, 1, playlist);
            while (sqlite3_step(positions.statement) == SQLITE_ROW)
                rows.emplace_back(sqlite3_column_int64(positions.statement, 0), sqlite3_column_int64(positions.statement, 1));
            sqlite3_reset(positions.statement);
            std::int64_t index = 0;
            for (const auto& [trackId, position] : rows) {
                // A row already at its index costs no write. Positions 0, 2, 3 would become 0, 1,
                // 2 with two updates; going upwards, each target slot is either a gap or has just
                // been vacated.
                if (index != position) {
                    sqlite3_bind_int64(renumber.statement, 1, index);
                    sqlite3_bind_int64(renumber.statement, 2, playlist);
                    sqlite3_bind_int64(renumber.statement, 3, trackId);
                    sqlite3_bind_int64(renumber.statement, 4, position);
                    renumber.stepAll();
                }
                ++index;
            }
        }
        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Both sides make this same call after their deletion and inside their timed span, so its cost
    // weighs equally on each.
    db.deleteOrphans(false);
}

// Each closure returns its own measured seconds, leaving the file copy and track loading
// uncounted. The undo times are collected separately and reported as their median, in
// milliseconds.
void BM_LibraryTrackDeletion(benchmark::State& state)
{
    const int deleted = static_cast<int>(state.range(0));
    DeletionLibrary library(deleted);
    std::vector<double> undoSeconds;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            repetitionsFor(deleted),
            [&] {
                Data::LibraryDatabase& db = library.fresh();
                const auto tracks = library.tracksToDelete(deleted);
                Controller::UndoStack undo;
                const auto start = Bench::Clock::now();
                // The snapshot must be built while the tracks are still in the database; its cost
                // counts as part of the deletion.
                Controller::TrackDeletionSnapshot snapshot(db, tracks);
                const auto removed = Controller::deleteLibraryTracksTransaction(db, tracks);
                db.deleteOrphans(false);
                // The transaction's result may be empty. The snapshot is then trimmed to an empty
                // set of ids, and the counter below shows 0.
                snapshot.keepOnly(removed.value_or(std::set<std::int64_t>{}));
                const double seconds = Bench::secondsSince(start);
                state.counters["removed"] = static_cast<double>(removed ? removed->size() : 0);
                // The snapshot moves into the action and must not be used afterwards. The stack is
                // captured by reference, which holds because the action lives in that same stack
                // and both end with this run, before the next fresh() closes the database.
                undo.push("DeleteTracks", [kept = std::move(snapshot), &undo] {
                    Controller::undoRedoTrackDeletion(kept, &undo);
                });
                const auto undoStart = Bench::Clock::now();
                undo.undo();
                undoSeconds.push_back(Bench::secondsSince(undoStart));
                return seconds;
            },
            [&] {
                Data::LibraryDatabase& db = library.fresh();
                const auto tracks = library.tracksToDelete(deleted);
                const auto start = Bench::Clock::now();
                deleteStraight(db, tracks);
                return Bench::secondsSince(start);
            });
        timing.report(state);
        state.counters["undo_ms"] = Bench::median(undoSeconds) * 1000;
    }
}

// Undo then redo of a 1,000-track deletion through the undo stack's actions, beside the
// same restore and removal called directly on the same snapshot: what the actions add (the
// stack, the closures, the snapshot copies they own) must stay small.
void BM_TrackDeletionUndoRedo(benchmark::State& state)
{
    constexpr int kDeleted = 1000;
    DeletionLibrary library(kDeleted);
    // Leaves the tracks deleted and returns the snapshot that can restore them. Both closures call
    // it before starting their clocks, so the first deletion is not timed. Pass it the database
    // that fresh() has just returned, as tracksToDelete() reads from that one.
    auto deleteTracks = [&](Data::LibraryDatabase& db) {
        const auto tracks = library.tracksToDelete(kDeleted);
        Controller::TrackDeletionSnapshot snapshot(db, tracks);
        const auto removed = Controller::deleteLibraryTracksTransaction(db, tracks);
        db.deleteOrphans(false);
        snapshot.keepOnly(removed.value_or(std::set<std::int64_t>{}));
        return snapshot;
    };
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            5,
            [&] {
                Data::LibraryDatabase& db = library.fresh();
                Controller::UndoStack undo;
                undo.push("DeleteTracks", [kept = deleteTracks(db), &undo] { Controller::undoRedoTrackDeletion(kept, &undo); });
                const auto start = Bench::Clock::now();
                undo.undo();
                undo.redo();
                const double seconds = Bench::secondsSince(start);
                // Read after the clock has stopped; it reports how many redo steps remain once the
                // redo has run.
                state.counters["redo_left"] = static_cast<double>(undo.redoCount());
                return seconds;
            },
            [&] {
                Data::LibraryDatabase& db = library.fresh();
                const Controller::TrackDeletionSnapshot snapshot = deleteTracks(db);
                const auto start = Bench::Clock::now();
                // Filled by the restore; the next snapshot is built from these tracks rather than
                // from the ones first deleted.
                std::vector<Data::Track> recreated;
                Controller::restoreDeletedTracks(snapshot, recreated);
                // The body's two steps: the snapshot of the tracks put back, then, before they
                // go again, the snapshot that the next undo would restore.
                Controller::TrackDeletionSnapshot inverse(db, recreated);
                // Nothing restores from this snapshot here. It is built and trimmed for its cost
                // alone, and it has to come before the deletion that removes its tracks.
                Controller::TrackDeletionSnapshot again(db, inverse.tracks);
                const auto removed = Controller::deleteLibraryTracksTransaction(db, inverse.tracks);
                db.deleteOrphans(false);
                again.keepOnly(removed.value_or(std::set<std::int64_t>{}));
                return Bench::secondsSince(start);
            });
        timing.report(state);
    }
}

}  // namespace

// One iteration is enough because the loop body repeats its pair of closures itself: five times
// here, and five or one in the benchmark below, depending on its size.
BENCHMARK(BM_TrackDeletionUndoRedo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryTrackDeletion)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
