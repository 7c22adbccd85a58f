// SPDX-License-Identifier: GPL-3.0-or-later
// The library engine on synthetic libraries made here: bulk insert with triggers and change
// tracking, full-text search beside the same statements on the bare SQLite C API, runSync
// round trips and sort-key recomputation. 10,000 tracks by default; set CVL_BENCH_LARGE=1
// to add the 200,000-track case.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

using Corvelane::Data::LibraryDatabase;
namespace fs = std::filesystem;

namespace {

// Measures the library database on generated data: filling it, searching it, handing it small
// tasks and rewriting its sort keys. fillLibrary writes the rows from a fixed random seed, and
// libraryFile keeps one finished file per size, which the search, sort-key and trigger benchmarks
// copy before use. Database work goes through runSync, while work posted to the main queue runs
// only when the benchmark thread pumps that queue. bindMainQueue therefore comes before any fill.
const std::vector<std::string> vocabulary = {
    "love",  "night", "blue",   "symphony", "sonata", "concerto", "river", "moon",   "dance",  "heart",
    "fire",  "earth", "wind",   "rain",     "gold",   "silver",   "road",  "home",   "dream",  "light",
    "dark",  "song",  "prelude", "fugue",   "minor",  "major",    "live",  "remix",  "edit",   "version",
    "city",  "ocean", "summer", "winter",   "autumn", "spring",   "star",  "sky",    "angel",  "devil",
    "bach",  "gould", "mozart", "partita",  "suite",  "variation", "aria", "etude",  "nocturne", "waltz",
};

// Draws words with a plain modulo instead of a standard distribution, whose results may differ
// between standard libraries, so a given seed yields the same text everywhere. Only the first word
// gets a capital, as in "Blue river"; a count of zero gives an empty string.
std::string phrase(std::mt19937& random, int words)
{
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i) text += ' ';
        // A copy, so the capital letter below does not change the shared vocabulary.
        std::string word = vocabulary[random() % vocabulary.size()];
        if (i == 0) word[0] = static_cast<char>(std::toupper(word[0]));
        text += word;
    }
    return text;
}

// The order matters: the tables must exist before triggers are put on them, and the SQL functions
// must be registered before fillLibrary, whose inserts call collated_string.
void startUpNewLibrary(LibraryDatabase& db)
{
    db.createSchema();
    db.registerSqlFunctions();
    db.createTracksFtsTriggers();
    db.ensureSqlFunctions();
    db.createSortKeyTriggers(false);
}

// Tracks : albums : artists about 12 : 1 : 1.5, two artists per track, every fourth with a
// composer. Writes in transactions of 1,000 tracks, as an import would.
void fillLibrary(LibraryDatabase& db, int trackCount)
{
    // 10,000 tracks give 833 albums and 1,250 artists. The lower bounds keep both counts above
    // zero for the modulo operations below, even for a very small library.
    const int albumCount = std::max(1, trackCount / 12);
    const int artistCount = std::max(2, trackCount / 8);
    std::mt19937 random(42);
    db.runSync([&] {
        auto& c = db.connection();
        c.exec("BEGIN");
        Corvelane::Platform::SqliteStatement artist(
            c, "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) VALUES (?, ?, ?, "
               "collated_string(?), 0)");
        for (int i = 0; i < artistCount; ++i) {
            // The appended index keeps names distinct although the two random words can repeat.
            std::string name = phrase(random, 2) + " " + std::to_string(i);
            artist.bindText(1, name).bindText(2, name).bindText(3, name).bindText(4, name);
            artist.run();
            artist.reset();
        }
        Corvelane::Platform::SqliteStatement album(
            c, "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
               "parent_folder, sample_rate, bitdepth, source) VALUES (?, ?, ?, collated_string(?), 'dev', ?, 96000, "
               "24, 0)");
        Corvelane::Platform::SqliteStatement albumArtist(c, "INSERT INTO albums_artists VALUES (?, ?)");
        for (int i = 0; i < albumCount; ++i) {
            std::string title = phrase(random, 3);
            album.bindText(1, title).bindText(2, title).bindText(3, title).bindText(4, title);
            album.bindText(5, "Music/" + std::to_string(i));
            album.run();
            album.reset();
            // Relies on a new library numbering its rows from 1: the album inserted at i = 0 has
            // id 1, and artist ids run from 1 to artistCount. Filling a library that already has
            // rows would link the wrong ones.
            albumArtist.bindInt64(1, i + 1).bindInt64(2, 1 + static_cast<int>(random() % artistCount));
            albumArtist.run();
            albumArtist.reset();
        }
        c.exec("COMMIT");
    });
    for (int start = 0; start < trackCount; start += 1000) {
        db.runSync([&] {
            auto& c = db.connection();
            c.exec("BEGIN");
            Corvelane::Platform::SqliteStatement track(
                c, "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, composer_id, "
                   "last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES (?, ?, ?, "
                   "collated_string(?), ?, ?, 1, 1, 240.0, 0, 4608, 96000, 24, 'dev', ?, ?, 0, 'flac')");
            Corvelane::Platform::SqliteStatement link(c, "INSERT OR IGNORE INTO tracks_artists VALUES (?, ?)");
            for (int i = start; i < std::min(trackCount, start + 1000); ++i) {
                std::string title = phrase(random, 1 + static_cast<int>(random() % 3));
                // Division comes first, so twelve consecutive tracks share an album, and the
                // modulo wraps the remainder. With 10,000 tracks and 833 albums, tracks 9,996 to
                // 9,999 give 833 % 833 = 0 and go to album 1.
                int albumId = 1 + i / 12 % albumCount;
                track.bindText(1, title).bindText(2, title).bindText(3, title).bindText(4, title);
                track.bindInt64(5, albumId);
                // SQLite keeps bound values across a reset, so tracks without a composer bind null
                // explicitly; otherwise the previous track's composer could carry over.
                if (i % 4 == 0) track.bindInt64(6, 1 + static_cast<int>(random() % artistCount));
                else track.bindNull(6);
                track.bindText(7, "Music/" + std::to_string(albumId) + "/" + std::to_string(i) + ".flac");
                track.bindText(8, "Music/" + std::to_string(albumId));
                track.run();
                track.reset();
                // Read before the link inserts, which can change the connection's last row id.
                std::int64_t id = c.lastInsertRowid();
                for (int k = 0; k < 2; ++k) {
                    // Both draws can pick the same artist; OR IGNORE lets the repeated pair pass
                    // without failing the batch, so some tracks end up with a single artist.
                    link.bindInt64(1, id).bindInt64(2, 1 + static_cast<int>(random() % artistCount));
                    link.run();
                    link.reset();
                }
            }
            c.exec("COMMIT");
        });
        // Runs what the batch posted to the main queue, so that it does not pile up until the end
        // and its cost counts in a timed fill.
        Corvelane::Dispatch::MainQueue::instance().runPending();
    }
}

// The process id in the name keeps concurrent runs apart. The folder is made on the first call and
// removed at normal exit.
fs::path scratchFolder()
{
    static fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("cvl-bench-library-" + std::to_string(::getpid()));
        fs::create_directories(path);
        // atexit takes a plain function pointer, so the lambda cannot capture the path and builds
        // it again.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("cvl-bench-library-" + std::to_string(::getpid()))); });
        return path;
    }();
    return folder;
}

// A finished library file of the given size, made once per run and then copied.
std::string libraryFile(int trackCount)
{
    static std::map<int, std::string> made;
    auto found = made.find(trackCount);
    if (found != made.end()) return found->second;
    std::string path = (scratchFolder() / ("library-" + std::to_string(trackCount) + ".sqlite")).string();
    {
        // The block destroys the database before the path is handed out, so the file is closed
        // when copyOf reads it.
        LibraryDatabase db(path);
        startUpNewLibrary(db);
        fillLibrary(db, trackCount);
    }
    made[trackCount] = path;
    return path;
}

// Gives a benchmark its own file to change while the source stays as generated. A copy of the same
// name from an earlier iteration or size is overwritten, so the database using it must be closed
// first.
std::string copyOf(const std::string& path, const std::string& name)
{
    std::string copy = (scratchFolder() / name).string();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// The static initialiser binds the queue once, to the thread of the first caller; later calls do
// nothing.
void bindMainQueue()
{
    static bool bound = [] {
        Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
        return true;
    }();
    (void)bound;
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10'000);
    // Only the first character is tested, so an unset variable, an empty one or "0" leaves the
    // large case out.
    if (const char* large = std::getenv("CVL_BENCH_LARGE"); large && *large == '1') benchmark->Arg(200'000);
    benchmark->Unit(benchmark::kMillisecond);
}

// Times only fillLibrary: creating the schema and closing the file happen while the timer is
// paused. Every iteration starts from a deleted file, because fillLibrary needs an empty library.
void BM_BulkInsertThroughEngine(benchmark::State& state)
{
    bindMainQueue();
    const int trackCount = static_cast<int>(state.range(0));
    std::size_t changeSets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = (scratchFolder() / "insert.sqlite").string();
        fs::remove(path);
        auto db = std::make_unique<LibraryDatabase>(path);
        startUpNewLibrary(*db);
        db->addChangeListener([&](const Corvelane::Data::DbChangeSet&) { ++changeSets; });
        state.ResumeTiming();
        fillLibrary(*db, trackCount);
        state.PauseTiming();
        // Destroyed while paused, so the cost of closing stays out of the result.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * trackCount);
    state.counters["change_sets"] = benchmark::Counter(static_cast<double>(changeSets), benchmark::Counter::kAvgIterations);
}
// Real time is used because the inserts run through runSync, and the calling thread's CPU time
// would miss work done on the database thread.
BENCHMARK(BM_BulkInsertThroughEngine)->Apply(sizes)->Iterations(1)->UseRealTime();

// The queries vary in shape: a single word, two words, the beginning of "symphony", and a name
// with punctuation. "glenn" is not in the vocabulary, while "gould" is.
const std::vector<std::string> typicalSearches = {"bach", "glenn gould", "love night", "sym", "Earth, Wind & Fire"};
const char* searchSql = "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?";

// The same statements through the engine (runSync from the main thread) and straight through
// the SQLite C API on a copy of the file; the ratio is engine time over bare time.
void BM_SearchBesideBareSqlite(benchmark::State& state)
{
    bindMainQueue();
    const int trackCount = static_cast<int>(state.range(0));
    std::string source = libraryFile(trackCount);
    LibraryDatabase db(copyOf(source, "engine.sqlite"));
    db.ensureSqlFunctions();
    sqlite3* bare = nullptr;
    // A separate copy gives the bare connection its own file, so neither side waits on the other's
    // locks.
    sqlite3_open_v2(copyOf(source, "bare.sqlite").c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);

    std::vector<std::string> queries;
    // Typed text becomes a match expression once, outside the timing, and both sides then bind the
    // same strings.
    for (const auto& typed : typicalSearches) queries.push_back(LibraryDatabase::ftsMatchQuery(typed));
    using Clock = std::chrono::steady_clock;
    std::vector<double> engineTimes, bareTimes;
    std::size_t rows = 0;
    auto engineSearch = [&](const std::string& query) {
        const auto start = Clock::now();
        // The measured time includes the round trip to the database as well as preparing, stepping
        // and finalising. The statement lives inside the task, so it is also destroyed there.
        rows += db.runSync([&] {
            Corvelane::Platform::SqliteStatement statement(db.connection(), searchSql);
            statement.bindText(1, query);
            std::size_t count = 0;
            while (statement.step()) ++count;
            return count;
        });
        engineTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    auto bareSearch = [&](const std::string& query) {
        const auto start = Clock::now();
        sqlite3_stmt* statement = nullptr;
        // Prepared anew for each search, because the engine side does the same; reusing the
        // statement would favour this side.
        sqlite3_prepare_v2(bare, searchSql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, query.c_str(), static_cast<int>(query.size()), SQLITE_TRANSIENT);
        std::size_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) ++count;
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(count);
        bareTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    // The side that goes first alternates, so neither always meets the caches the other warmed.
    std::size_t turn = 0;
    for (auto _ : state) {
        for (const auto& query : queries) {
            // The turn counter runs on across iterations, and the number of queries is odd. The
            // first query therefore starts with the engine at turn 0 and with the bare side at
            // turn 5, so each query meets both orders.
            if (turn++ % 2 == 0) {
                engineSearch(query);
                bareSearch(query);
            } else {
                bareSearch(query);
                engineSearch(query);
            }
        }
    }
    sqlite3_close_v2(bare);
    // Takes its argument by value because nth_element reorders it. The list must not be empty; for
    // an even count the upper middle value is returned, so ten times give the sixth smallest.
    auto median = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    double engine = 0, bareTotal = 0;
    for (double t : engineTimes) engine += t;
    for (double t : bareTimes) bareTotal += t;
    state.counters["engine_median_ms"] = median(engineTimes);
    state.counters["bare_median_ms"] = median(bareTimes);
    // Formed from the summed times, not from the two medians, so slow searches weigh in: 30 ms
    // against 20 ms in total gives 1.5.
    state.counters["engine_over_bare"] = bareTotal > 0 ? engine / bareTotal : 0;
    // Only the engine side adds to rows, so the divisor is the number of engine searches.
    state.counters["rows_per_search"] = static_cast<double>(rows) / static_cast<double>(engineTimes.size());
}
BENCHMARK(BM_SearchBesideBareSqlite)->Apply(sizes)->UseRealTime();

// The task does nothing but return a constant, so the time is that of handing it over and waiting
// for the result. No schema is needed, since no SQL is run here.
void BM_RunSyncRoundTripFromMain(benchmark::State& state)
{
    bindMainQueue();
    LibraryDatabase db((scratchFolder() / "roundtrip.sqlite").string());
    for (auto _ : state) benchmark::DoNotOptimize(db.runSync([] { return 1; }));
}
BENCHMARK(BM_RunSyncRoundTripFromMain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A worker's round trip while another worker keeps the queue busy with small tasks.
void BM_RunSyncRoundTripFromWorkerUnderLoad(benchmark::State& state)
{
    LibraryDatabase db((scratchFolder() / "roundtrip-load.sqlite").string());
    // Atomic because the load thread reads it while this thread writes it.
    std::atomic<bool> stop{false};
    std::thread load([&] {
        while (!stop) db.runSync([] { return 0; });
    });
    for (auto _ : state) benchmark::DoNotOptimize(db.runSync([] { return 1; }));
    // Must be set before the join, or the load loop would never end. The join in turn must come
    // before db goes out of scope, since the thread still uses it.
    stop = true;
    load.join();
}
BENCHMARK(BM_RunSyncRoundTripFromWorkerUnderLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole pass, and what the rest of the program sees of it: how long the call that queues
// it takes (all the start-up waits for), and the longest wait of a main-thread task sent to
// the database while the pass runs.
void BM_SortKeyRecomputation(benchmark::State& state)
{
    bindMainQueue();
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const int trackCount = static_cast<int>(state.range(0));
    std::string source = libraryFile(trackCount);
    std::int64_t reports = 0;
    double queued = 0, longestWait = 0;
    int probes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration takes a fresh copy, so a pass never starts from keys that an earlier one
        // has rewritten.
        auto db = std::make_unique<LibraryDatabase>(copyOf(source, "recompute.sqlite"));
        db->checkSchemaVersion();
        db->ensureSqlFunctions();
        state.ResumeTiming();
        bool ended = false;
        const auto start = Clock::now();
        // The callback captures locals by reference, so the loop below must see the end of the
        // pass before this iteration's variables go away.
        LibraryDatabase::recomputeSortKeys(*db, false, [&](bool running, std::int64_t, std::int64_t) {
            ++reports;
            ended = !running;
        });
        // Covers only the call that starts the pass. The largest value over the iterations is
        // kept.
        queued = std::max(queued, ms(Clock::now() - start));
        // Each round sends an empty task and times its return, then pumps the main queue for up to
        // 5 ms or until the pass ends. Waits of 2, 9 and 4 ms leave 9 as the longest. The pumping
        // also lets posted progress reports arrive.
        while (!ended) {
            const auto asked = Clock::now();
            db->runSync([] {});
            longestWait = std::max(longestWait, ms(Clock::now() - asked));
            ++probes;
            Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return ended; }, std::chrono::milliseconds(5));
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["reports"] = benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kAvgIterations);
    state.counters["queue_call_ms"] = queued;
    state.counters["longest_task_wait_ms"] = longestWait;
    state.counters["probes"] = probes;
    state.SetItemsProcessed(state.iterations() * trackCount);
}
// The start-up target is stated at 100,000 tracks.
void sortKeySizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10'000);
    if (const char* large = std::getenv("CVL_BENCH_LARGE"); large && *large == '1') benchmark->Arg(100'000);
    benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SortKeyRecomputation)->Apply(sortKeySizes)->Iterations(1)->UseRealTime();

// The temporary trigger of the recomputation as first written (a scan of every full-text
// album per artist) beside the form in use (the albums found through their composer).
void BM_ArtistKeyRewriteTrigger(benchmark::State& state)
{
    bindMainQueue();
    static const char* scanning =
        "CREATE TRIGGER artist_fts_update AFTER UPDATE OF sort_binary_name ON artists BEGIN UPDATE albums_fts SET "
        "composer = new.name WHERE EXISTS (SELECT * FROM albums WHERE albums.album_id = albums_fts.rowid AND "
        "albums.composer_id = new.artist_id) ; END";
    static const char* indexed =
        "CREATE TRIGGER artist_fts_update AFTER UPDATE OF sort_binary_name ON artists BEGIN UPDATE albums_fts SET "
        "composer = new.name WHERE rowid IN (SELECT album_id FROM albums WHERE composer_id = new.artist_id) ; END";
    const int trackCount = static_cast<int>(state.range(0));
    std::string source = libraryFile(trackCount);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<LibraryDatabase>(copyOf(source, "trigger.sqlite"));
        db->ensureSqlFunctions();
        db->runSync([&] {
            // Removes the library's own trigger, so that its work does not add to that of the form
            // being compared.
            db->connection().exec("DROP TRIGGER artist_update");
            // fillLibrary sets no composer on albums, so without this the triggers would find
            // nothing to rewrite. Ids run from 1 to 97: album 97 gets composer 1 and album 100
            // gets composer 4. The 833 albums leave eight or nine to each composer.
            db->connection().exec("UPDATE albums SET composer_id = (album_id % 97) + 1");
            // The second argument picks the form: 0 the scanning trigger, 1 the indexed one.
            db->connection().exec(state.range(1) ? indexed : scanning);
        });
        state.ResumeTiming();
        // SQLite fires an UPDATE OF trigger for every row whose column is assigned, even when the
        // value stays the same, so the trigger runs once for each of the 1,250 artists.
        db->runSync([&] { db->connection().exec("UPDATE artists SET sort_binary_name = collated_string(sort_name)"); });
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
// The product gives two runs on 10,000 tracks, one for each trigger form; CVL_BENCH_LARGE has no
// effect here.
BENCHMARK(BM_ArtistKeyRewriteTrigger)
    ->ArgsProduct({{10'000}, {0, 1}})
    ->ArgNames({"tracks", "indexed"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
