// Tracks at library size: saving 100,000 synthetic tracks with their artists, loading by
// id and by range, and a search, each beside the same statements run straight through
// SQLite on a second library file. Each benchmark reports both times and their ratio
// (ours / raw; the target is 1.5 or less).

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Corvelane::Data;
using Corvelane::Platform::SqliteStatement;

namespace {

constexpr int kTracks = 100000;
constexpr int kArtists = 2000;
constexpr int kSample = 1000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::unique_ptr<LibraryDatabase> newLibrary(const std::string& path)
{
    std::filesystem::remove(path);
    auto db = std::make_unique<LibraryDatabase>(path);
    db->createSchema();
    db->registerSqlFunctions();
    db->createTracksFtsTriggers();
    db->ensureSqlFunctions();
    db->createSortKeyTriggers(false);
    db->runSync([&] {
        SqliteStatement insert(db->connection(), "INSERT INTO artists (name, name_collated, sort_name, "
                                                 "sort_binary_name, source) VALUES (?, ?, ?, ?, 0)");
        db->connection().exec("BEGIN");
        for (int i = 1; i <= kArtists; ++i) {
            const std::string name = "Artist " + std::to_string(i);
            insert.bindText(1, name);
            insert.bindText(2, name);
            insert.bindText(3, name);
            insert.bindBlob(4, name);
            insert.run();
            insert.reset();
        }
        db->connection().exec("COMMIT");
    });
    return db;
}

Track syntheticTrack(LibraryDatabase* db, int i)
{
    static const char* words[] = {"Cello", "Suite", "Prelude", "Allemande", "Sonata", "Partita", "Fugue", "Aria"};
    Track t(db);
    t.title = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
    t.setSortTitle(t.title);
    t.grouping = words[(i / 64) % 8];
    t.genre = "Classical";
    t.locationDevOrStreamingId = "VOLUME";
    t.locationRelPath = "Music/Album " + std::to_string(i / 12) + "/" + std::to_string(i) + ".flac";
    t.locationType = 1;
    t.fileType = "FLAC";
    t.trackNumber = i % 12 + 1;
    t.totalTime = 200.0 + i % 100;
    t.artists_ids = IdSet{1 + i % kArtists, 1 + (i * 7) % kArtists};
    return t;
}

// The statements a save runs, prepared and stepped straight on the connection.
void rawSave(LibraryDatabase& db, const Track& t, const std::string& parentFolder)
{
    auto& c = db.connection();
    c.execIgnoringResult("SAVEPOINT track_save");
    SqliteStatement lookup(c, "SELECT track_id FROM tracks WHERE service_id IS ? AND location_dev_or_strmid = ? AND "
                              "location_rel_path = ? AND source = ? AND start_frame = ?");
    lookup.bindNull(1);
    lookup.bindText(2, t.locationDevOrStreamingId);
    lookup.bindText(3, t.locationRelPath.string());
    lookup.bindInt64(4, 0);
    lookup.bindInt64(5, 0);
    lookup.stepResult();
    SqliteStatement insert(c, "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, "
                              "is_rating_computed, start_frame, last_frame, length_frames, total_time_seconds, "
                              "modified_date, bitrate, sample_rate, bitdepth, audio_channels, mqa, play_count, "
                              "skip_count, location_dev_or_strmid, location_rel_path, parent_folder, location_type, "
                              "file_type, added_date, source, mbdata_loaded, genre, grouping, track_number) VALUES (?, "
                              "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int i = 1;
    insert.bindText(i++, t.title);
    insert.bindText(i++, t.title);
    insert.bindText(i++, t.sortTitle);
    insert.bindBlob(i++, t.sortBinaryTitle);
    for (int64_t v : {0, 0, 0, 0})
        insert.bindInt64(i++, v);
    insert.bindDouble(i++, t.totalTime);
    insert.bindDouble(i++, 2459000.5);
    for (int64_t v : {0, 44100, 16, 2, 0, 0, 0})
        insert.bindInt64(i++, v);
    insert.bindText(i++, t.locationDevOrStreamingId);
    insert.bindText(i++, t.locationRelPath.string());
    insert.bindText(i++, parentFolder);
    insert.bindInt64(i++, 1);
    insert.bindText(i++, t.fileType);
    insert.bindDouble(i++, 2459000.5);
    insert.bindInt64(i++, 0);
    insert.bindInt64(i++, 0);
    insert.bindText(i++, *t.genre);
    insert.bindText(i++, *t.grouping);
    insert.bindInt64(i++, *t.trackNumber);
    insert.stepResult();
    const int64_t id = c.lastInsertRowid();
    SqliteStatement link(c, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)");
    for (int64_t artist : *t.artists_ids) {
        link.bindInt64(1, id);
        link.bindInt64(2, artist);
        link.stepResult();
        link.clearBindings();
        link.reset();
    }
    c.execIgnoringResult("RELEASE SAVEPOINT track_save");
}

struct Libraries {
    std::string folder = (std::filesystem::temp_directory_path() / "cvl-track-bench").string();
    std::unique_ptr<LibraryDatabase> ours;
    std::unique_ptr<LibraryDatabase> raw;
    double oursSaveSeconds = 0, rawSaveSeconds = 0;

    Libraries()
    {
        std::filesystem::create_directories(folder);
        ours = newLibrary(folder + "/ours.sqlite");
        raw = newLibrary(folder + "/raw.sqlite");
        auto start = Clock::now();
        ours->runSync([&] {
            ours->connection().exec("BEGIN");
            for (int i = 0; i < kTracks; ++i) {
                Track t = syntheticTrack(ours.get(), i);
                t.saveSync();
            }
            ours->connection().exec("COMMIT");
        });
        oursSaveSeconds = secondsSince(start);
        start = Clock::now();
        raw->runSync([&] {
            raw->connection().exec("BEGIN");
            for (int i = 0; i < kTracks; ++i) {
                Track t = syntheticTrack(raw.get(), i);
                const std::string rel = t.locationRelPath.string();
                rawSave(*raw, t, rel.substr(0, rel.rfind('/')));
            }
            raw->connection().exec("COMMIT");
        });
        rawSaveSeconds = secondsSince(start);
    }
    ~Libraries()
    {
        ours.reset();
        raw.reset();
        std::filesystem::remove_all(folder);
    }
};

Libraries& libraries()
{
    static Libraries instance;
    return instance;
}

std::vector<int64_t> sampleIds()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> pick(1, kTracks);
    std::vector<int64_t> ids(kSample);
    for (auto& id : ids)
        id = pick(random);
    return ids;
}

void report(benchmark::State& state, double ours, double raw)
{
    state.SetIterationTime(ours);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["raw_ms"] = raw * 1000;
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}

void BM_SaveTracks(benchmark::State& state)
{
    auto& libs = libraries();
    for (auto _ : state)
        report(state, libs.oursSaveSeconds, libs.rawSaveSeconds);
    state.counters["tracks"] = kTracks;
}

void BM_LoadById(benchmark::State& state)
{
    auto& libs = libraries();
    const auto ids = sampleIds();
    for (auto _ : state) {
        // Both sides run inside one database task, as list models load; the hop to the
        // database thread per call is the dispatcher's cost, not the statements'.
        auto start = Clock::now();
        libs.ours->runSync([&] {
            for (int64_t id : ids)
                benchmark::DoNotOptimize(Track::loadById(libs.ours.get(), id, true));
        });
        const double ours = secondsSince(start);
        start = Clock::now();
        libs.raw->runSync([&] {
            for (int64_t id : ids) {
                SqliteStatement row(libs.raw->connection(), "SELECT * FROM tracks WHERE track_id = ?");
                row.bindInt64(1, id);
                row.stepResult();
                for (int column = 0; column < row.columnCount(); ++column)
                    benchmark::DoNotOptimize(row.columnText(column));
                SqliteStatement links(libs.raw->connection(), "SELECT artist_id FROM tracks_artists WHERE track_id = ?");
                links.bindInt64(1, id);
                while (links.stepResult() == Corvelane::Platform::SqliteCode::Row)
                    benchmark::DoNotOptimize(links.columnInt64(0));
            }
        });
        report(state, ours, secondsSince(start));
    }
}

void BM_LoadRange(benchmark::State& state)
{
    auto& libs = libraries();
    for (auto _ : state) {
        std::vector<Track> list;
        list.reserve(kSample);
        for (int64_t id = 5001; id <= 5000 + kSample; ++id)
            list.push_back(Track::makeLoadingPlaceholder(libs.ours.get(), {id, 0.0, ""}));
        auto start = Clock::now();
        libs.ours->runSync([&] { return Track::reloadTracks(list, 0, list.size(), libs.ours.get()); });
        const double ours = secondsSince(start);
        start = Clock::now();
        libs.raw->runSync([&] {
            SqliteStatement row(libs.raw->connection(), "SELECT * FROM tracks WHERE track_id = ?");
            SqliteStatement links(libs.raw->connection(), "SELECT artist_id FROM tracks_artists WHERE track_id = ?");
            for (int64_t id = 5001; id <= 5000 + kSample; ++id) {
                row.bindInt64(1, id);
                row.stepResult();
                for (int column = 0; column < row.columnCount(); ++column)
                    benchmark::DoNotOptimize(row.columnText(column));
                row.reset();
                links.bindInt64(1, id);
                while (links.stepResult() == Corvelane::Platform::SqliteCode::Row)
                    benchmark::DoNotOptimize(links.columnInt64(0));
                links.reset();
            }
        });
        report(state, ours, secondsSince(start));
    }
}

void BM_Search(benchmark::State& state)
{
    auto& libs = libraries();
    const std::string query = "{title grouping} : " + LibraryDatabase::ftsMatchQuery("cello suite");
    for (auto _ : state) {
        std::vector<int64_t> ids;
        auto start = Clock::now();
        const int count = Track::searchIds("cello suite", *libs.ours, 0, 50, ids);
        const double ours = secondsSince(start);
        benchmark::DoNotOptimize(count);
        start = Clock::now();
        libs.raw->runSync([&] {
            SqliteStatement page(libs.raw->connection(),
                                 "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? ORDER BY rank LIMIT ? OFFSET ?");
            page.bindText(1, query);
            page.bindInt64(2, 50);
            page.bindInt64(3, 0);
            while (page.stepResult() == Corvelane::Platform::SqliteCode::Row)
                benchmark::DoNotOptimize(page.columnInt64(0));
            SqliteStatement total(libs.raw->connection(), "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ?");
            total.bindText(1, query);
            total.stepResult();
            benchmark::DoNotOptimize(total.columnInt64(0));
        });
        report(state, ours, secondsSince(start));
    }
}

}  // namespace

BENCHMARK(BM_SaveTracks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadById)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRange)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
