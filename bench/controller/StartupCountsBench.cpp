// SPDX-License-Identifier: GPL-3.0-or-later
// The counts the application controller reads from the library at start-up, at 100,000
// tracks (10,000 albums, 1,000 of them favourites): the favourite-album track count of the
// start location's first-run test, and the usage report's counts and top genres. Ours (tasks
// on the database thread, as the controller runs them) beside the same statements prepared
// once and stepped straight through SQLite, in interleaved repetitions; "ratio" is ours over
// SQLite's median (target 1.3 or less).

#include "bench/library/LibraryBench.h"
#include "controller/app/UsageReport.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Corvelane;

namespace {

constexpr int kTracks = 100000;
constexpr int kTracksPerAlbum = 10;
constexpr int kRepetitions = 9;

struct CountsLibrary {
    std::string path = (std::filesystem::temp_directory_path() / "corvelane-bench-startup-counts.cvldb").string();
    std::unique_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);

    CountsLibrary()
    {
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kTracks / kTracksPerAlbum) +
                   ") INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                   "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, favorite_date, "
                   "is_album_computed) SELECT i, 'Album ' || i, 'album ' || i, 'Album ' || i, X'00', 'dev', "
                   "'Music/Album ' || i, 44100, 16, 0, CASE WHEN i % 10 = 0 THEN julianday('now') END, i % 3 = 0 "
                   "FROM n");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kTracks - 1) +
                   ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, "
                   "last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type, genre, play_count) "
                   "SELECT 'T' || i, 'T' || i, 'T' || i, X'00', 1 + i / " +
                   std::to_string(kTracksPerAlbum) +
                   ", 1000, 1000, 200.0, 0, 1411, CASE WHEN i % 7 = 0 THEN 96000 WHEN i % 50 = 0 THEN 2822400 "
                   "ELSE 44100 END, 16, 'dev', 'T' || i || '.flac', '', 0, 'flac', 'Genre ' || (i % 40), i % 5 "
                   "FROM n");
            c.exec("COMMIT");
        });
    }
    ~CountsLibrary()
    {
        db->close();
        db.reset();
        std::filesystem::remove(path);
    }
};

// Statements prepared once on the library's own connection, stepped to their end.
class RawStatements {
public:
    RawStatements(sqlite3* handle, const std::vector<const char*>& sqls)
    {
        for (const char* sql : sqls) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) m_statements.push_back(statement);
        }
        m_complete = m_statements.size() == sqls.size();
    }
    ~RawStatements()
    {
        for (auto* statement : m_statements) sqlite3_finalize(statement);
    }
    bool complete() const { return m_complete; }
    // Steps every statement through its rows, reading each column as the report does.
    std::int64_t run()
    {
        std::int64_t sum = 0;
        for (auto* statement : m_statements) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    sum += sqlite3_column_int64(statement, column);
            sqlite3_reset(statement);
        }
        return sum;
    }
    // Seconds of one run.
    double timedRun()
    {
        const auto start = Bench::Clock::now();
        benchmark::DoNotOptimize(run());
        return Bench::secondsSince(start);
    }

private:
    std::vector<sqlite3_stmt*> m_statements;
    bool m_complete = false;
};

void BM_FavoriteAlbumTrackCount(benchmark::State& state)
{
    CountsLibrary library;
    RawStatements raw(library.db->connection().handle(),
                      {"SELECT count(tracks.track_id), sum(tracks.total_time_seconds) FROM tracks JOIN albums ON "
                       "tracks.album_id = albums.album_id WHERE albums.favorite_date IS NOT NULL AND albums.source != "
                       "1"});
    if (!raw.complete()) return state.SkipWithError("prepare failed");
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            kRepetitions * 3,
            [&] {
                const auto start = Bench::Clock::now();
                const auto totals =
                    library.db->runSync([&] { return Data::FavoritesQueries::favoriteAlbumTrackTotals(*library.db); });
                benchmark::DoNotOptimize(totals);
                state.counters["favourite_album_tracks"] = totals.first;
                return Bench::secondsSince(start);
            },
            [&] { return raw.timedRun(); });
        timing.report(state);
    }
}

void BM_UsageReportCounts(benchmark::State& state)
{
    CountsLibrary library;
    Data::LibraryPreferences preferences(*library.db);
    RawStatements raw(library.db->connection().handle(),
                      {"SELECT COUNT(*) FROM tracks", "SELECT COUNT(*) FROM albums",
                       "SELECT COUNT(*) FROM albums WHERE frontcover_image_id IS NULL",
                       "SELECT COUNT(*) FROM albums WHERE is_album_computed = 1",
                       "SELECT COUNT(*) FROM tracks WHERE NOT EXISTS (SELECT 1 FROM tracks_artists WHERE "
                       "tracks_artists.track_id = tracks.track_id)",
                       "SELECT COUNT(*) FROM tracks WHERE (sample_rate > 48000 OR bitdepth > 16) AND sample_rate < "
                       "2822400",
                       "SELECT COUNT(*) FROM tracks WHERE sample_rate >= 2822400",
                       "SELECT genre, COUNT(*) as nb, SUM(play_count) FROM tracks GROUP BY GENRE ORDER BY nb DESC "
                       "LIMIT 10"});
    if (!raw.complete()) return state.SkipWithError("prepare failed");
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            kRepetitions,
            [&] {
                const auto start = Bench::Clock::now();
                const std::string document = Controller::usageReportDocument(*library.db, preferences, 1, 0);
                benchmark::DoNotOptimize(document.data());
                return Bench::secondsSince(start);
            },
            [&] { return raw.timedRun(); });
        timing.report(state);
    }
}

}  // namespace

BENCHMARK(BM_FavoriteAlbumTrackCount)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsageReportCounts)->Iterations(1)->Unit(benchmark::kMillisecond);
