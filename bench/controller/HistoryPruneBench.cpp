// SPDX-License-Identifier: GPL-3.0-or-later
// The pruning of the history playlist at quit, at 100,000 tracks and 10,000 history entries
// (half of them played more than a year ago): ours (a task on the database thread inside a
// savepoint) beside the same DELETE prepared once and stepped straight through SQLite.

#include "bench/library/LibraryBench.h"
#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <numeric>

using namespace Corvelane;

namespace {

constexpr int kTracks = 100000;
constexpr int kHistoryEntries = 10000;
constexpr int kRepetitions = 9;

const char* const kPruneSql =
    "DELETE FROM playlists_tracks WHERE playlist_id = ? AND track_id IN (SELECT track_id FROM tracks WHERE "
    "tracks.last_played_date < julianday('now','-1 year'))";

struct HistoryLibrary {
    std::string path = (std::filesystem::temp_directory_path() / "corvelane-bench-history.cvldb").string();
    std::unique_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);
    std::int64_t historyId = 0;

    HistoryLibrary()
    {
        db->runSync([&] {
            auto& connection = db->connection();
            connection.exec("BEGIN");
            connection.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kTracks) +
                ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, "
                "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type, play_count, "
                "last_played_date) SELECT 'T' || i, 'T' || i, 'T' || i, X'00', 1000, 1000, 1.0, 0, 1411, 44100, 16, "
                "'dev', 'T' || i || '.flac', '', 0, 'flac', 1, julianday('now', CASE WHEN i % 2 = 0 THEN "
                "'-2 years' ELSE '-1 day' END) FROM n");
            connection.exec("COMMIT");
        });
        const Data::Playlist history = Data::Playlist::history(*db);
        historyId = *history.playlistId;
        // Every tenth track, so that both played halves are in the history.
        std::vector<std::int64_t> ids(kHistoryEntries);
        for (int i = 0; i < kHistoryEntries; ++i) ids[static_cast<std::size_t>(i)] = 1 + 10LL * i + (i % 2);
        history.appendTracks(ids);
        exec("CREATE TABLE bench_saved_history AS SELECT * FROM playlists_tracks WHERE playlist_id = " +
             std::to_string(historyId));
    }
    ~HistoryLibrary()
    {
        db->close();
        db.reset();
        std::filesystem::remove(path);
    }
    void exec(const std::string& sql)
    {
        db->runSync([&] { db->connection().exec(sql); });
    }
    // The history as it was before any pruning.
    void refill()
    {
        exec("DELETE FROM playlists_tracks WHERE playlist_id = " + std::to_string(historyId));
        exec("INSERT INTO playlists_tracks SELECT * FROM bench_saved_history");
    }
};

void BM_HistoryPrune(benchmark::State& state)
{
    HistoryLibrary library;
    sqlite3* raw = library.db->connection().handle();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, kPruneSql, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError("prepare failed");
        return;
    }
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            kRepetitions,
            [&] {
                library.refill();
                const auto start = Bench::Clock::now();
                library.db->runSync([&] { return Data::Playlist::pruneHistory(*library.db, library.historyId); });
                return Bench::secondsSince(start);
            },
            [&] {
                library.refill();
                const auto start = Bench::Clock::now();
                sqlite3_bind_int64(statement, 1, library.historyId);
                sqlite3_step(statement);
                sqlite3_reset(statement);
                const double seconds = Bench::secondsSince(start);
                state.counters["rows_pruned"] = static_cast<double>(sqlite3_changes(raw));
                return seconds;
            });
        timing.report(state);
    }
    sqlite3_finalize(statement);
}

}  // namespace

BENCHMARK(BM_HistoryPrune)->Iterations(1)->Unit(benchmark::kMillisecond);
