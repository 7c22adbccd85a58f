// SPDX-License-Identifier: GPL-3.0-or-later
// The local albums grid over 10,000 albums (50,000 tracks, 2,000 album artists), grouped by
// album artist: a new grid's whole fetch (playlist read, tiles, groups, totals, answered on
// the main thread), beside the same album SELECT prepared once with every row read into a
// tile (target: at most 1.5). Then a fetch of a grid that already shows the same tiles, where
// the answer is compared with what is shown, beside the same SELECT. Interleaved
// repetitions; the counters hold both medians and their ratio. Last, a remote client's first
// slice of a new view of the library grid by album title at 2,000 and 20,000 albums, with
// nothing written since the grid was kept, after a play counted and after an album retitled:
// the median of 15 from the ask to the page, and the tiles the slice copied.

#include "bench/library/LibraryBench.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/AlbumsLocalListModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

// This has to equal the number of albums the statements below insert; the benchmarks compare both
// tile counts with it.
constexpr int kGridAlbums = 10000;

// The order matters: the artist links are selected from the albums, and the last statement copies
// each album's sort keys to its tracks. Album 4001 gets artist 4001 % 2000 + 1 = 2, both in its
// sort key and in its link, which relies on ids counting up from 1 in empty tables. Track number i
// goes to album i % 10000 + 1, so 20003 is the third track of album 4, and every album ends with
// five tracks.
const char* const kGridGenerate[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
    "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) "
    "SELECT 'Artist ' || i, 'a', 'Artist ' || i, collated_string('Artist ' || i), 0 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
    "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, parent_folder, "
    "sample_rate, bitdepth, source, sort_binary_album_artists) "
    "SELECT 'Album ' || i, 't', 'Album ' || i, collated_string('Album ' || i), 'dev', 'Music/Album ' || i, "
    "CASE WHEN i % 4 = 0 THEN 96000 ELSE 44100 END, 16, 0, collated_string('Artist ' || (i % 2000 + 1)) FROM n",
    "INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, album_id % 2000 + 1 FROM albums",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
    "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, length_frames, "
    "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, "
    "parent_folder, source, file_type, track_number, disc_number) "
    "SELECT 'Track ' || i, 't', 'Track ' || i, collated_string('Track ' || i), i % 10000 + 1, 1, 1, 200.0, 0, 1411, "
    "44100, 16, 'dev', 'Music/Album ' || (i % 10000 + 1) || '/' || i || '.flac', 'Music/Album ' || (i % 10000 + 1), "
    "0, 'flac', i / 10000 + 1, 1 FROM n",
    "UPDATE tracks SET sort_binary_album = (SELECT sort_binary_title FROM albums WHERE albums.album_id = "
    "tracks.album_id), sort_binary_album_artists = (SELECT sort_binary_album_artists FROM albums WHERE "
    "albums.album_id = tracks.album_id)",
};

// Holds what both sides of the comparison share, so that the grid and the raw statement read the
// same rows from the same database.
struct GridLibrary {
    std::string path = (std::filesystem::temp_directory_path() / "cvl-albums-grid-bench.sqlite").string();
    std::shared_ptr<Data::LibraryDatabase> db;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    // The tile statement of the grid grouped by album artist, as the grid runs it.
    std::string tileSql;

    GridLibrary()
    {
        db = Bench::generatedBenchLibrary(path, kGridGenerate);
        preferences = std::make_shared<Data::LibraryPreferences>(*db);
        // This is the same descriptor that grid() sets as its sort key. If the two differed, the
        // two sides would sort differently and their ratio would mean little.
        const auto order = Data::orderByClause({Data::TrackSortDescriptor{3, true}}, "tracks");
        if (!order) throw std::runtime_error("no album artist order");
        // Grouping also by the artist key would split an album whose tracks carry different keys
        // into several tiles. The generated tracks take the key from their album, so each album
        // gives exactly one row.
        tileSql = "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.sample_rate, "
                  "album.bitdepth, album.parent_dev_or_strmid, album.favorite_date, get_album_artists(tracks.album_id), "
                  "album_first_artist_sort_name(tracks.album_id), get_album_artists(tracks.album_id), "
                  "tracks.sort_binary_album_artists FROM albums AS album JOIN tracks ON tracks.album_id = "
                  "album.album_id WHERE album.source = 0 GROUP BY album.album_id, tracks.sort_binary_album_artists "
            + *order;
    }

    // Each call returns a new model without tiles; only the database and the preferences are
    // shared.
    std::shared_ptr<AlbumsLocalListModel> grid() const
    {
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest,
                                                            Data::Playlist::localLibrary(*db, 2), db, preferences);
        model->sortKeys = {Data::TrackSortDescriptor{3, true}};
        model->groupByFirstKey = true;
        // Every generated album lies on "dev", so all tiles are playable, as in the raw side's own
        // test of that column.
        model->playableSources = [] { return PlayableSources{{"dev"}, {}}; };
        return model;
    }
};

GridLibrary& gridLibrary()
{
    // Built on first use and kept until the process ends, so the benchmarks that share it pay for
    // the generation once and outside their timed runs. They only read from it, which the
    // unchanged fetch depends on.
    static GridLibrary made;
    return made;
}

// One fetch of `model`, answered on the main thread.
void fetchGrid(AlbumsLocalListModel& model)
{
    bool answered = false, ok = false;
    model.fetchItems([&](bool fine) {
        answered = true;
        ok = fine;
    });
    // A timeout and a fetch that reports failure both end here, so neither can pass for a fast
    // run.
    if (!Dispatch::MainQueue::instance().runUntil([&] { return answered; }, std::chrono::minutes(5)) || !ok)
        throw std::runtime_error("the grid fetch failed");
}

// The raw side: the tile statement prepared once, every row read into a tile with its group.
class RawGridTiles {
public:
    explicit RawGridTiles(GridLibrary& lib) : m_lib(lib)
    {
        // The statement is prepared through runSync, where the connection is used, and before any
        // timing, so run() pays only for stepping and for building tiles.
        lib.db->runSync([&] {
            m_statement = std::make_unique<SqliteStatement>(lib.db->connection(), lib.tileSql,
                                                            SqliteStatement::Lifetime::Persistent);
        });
    }
    ~RawGridTiles()
    {
        // Reset through runSync as well, so that the statement is finalized where it was used and
        // not on the thread that destroys this object. The library has to be still open at this
        // point.
        m_lib.db->runSync([&] { m_statement.reset(); });
    }
    double run(std::size_t& tiles)
    {
        const auto start = Bench::Clock::now();
        // The vector starts empty and grows inside the timed part, so its allocations count as
        // part of reading rows into tiles.
        std::vector<VignetteItem> items;
        m_lib.db->runSync([&] {
            SqliteStatement& s = *m_statement;
            // Any result other than a row ends the loop, an error as well as the end. A read cut
            // short shows up as a wrong tile count, which the benchmarks check.
            while (s.stepResult() == Code::Row) {
                VignetteItem tile;
                tile.albumId = s.columnInt64(0);
                tile.title = s.columnText(1);
                tile.imageId = s.columnOptionalInt64(2);
                tile.mqa = s.columnInt(3);
                // Either value is enough: the generated albums at 96,000 Hz and 16 bits count as
                // hi-res, those at 44,100 Hz and 16 bits do not.
                tile.hiRes = s.columnInt64(4) > 48000 || s.columnInt64(5) > 16;
                tile.playable = s.columnText(6) == "dev";
                tile.favorite = !s.columnIsNull(7);
                tile.subtitle = s.columnIsNull(8) ? std::string() : s.columnText(8);
                tile.sortText = s.columnIsNull(9) ? std::string() : s.columnText(9);
                // Column 10 repeats the expression of column 8, so the group's name and the
                // subtitle hold the same text. Column 11 is the binary sort key and is read as a
                // blob.
                tile.groupingKeyValue = s.columnIsNull(10) ? std::string() : s.columnText(10);
                tile.groupPredValue = s.columnIsNull(11) ? std::string() : s.columnBlob(11);
                items.push_back(std::move(tile));
            }
            // Rewinds the statement for the next run and ends its read, so that no read
            // transaction stays open between runs.
            s.reset();
        });
        tiles = items.size();
        benchmark::DoNotOptimize(items.data());
        return Bench::secondsSince(start);
    }

private:
    GridLibrary& m_lib;
    std::unique_ptr<SqliteStatement> m_statement;
};

void AlbumsGridFetchGroupedByAlbumArtist(benchmark::State& state)
{
    GridLibrary& lib = gridLibrary();
    RawGridTiles raw(lib);
    std::size_t ourTiles = 0, rawTiles = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                // The clock starts before the model is made, because the creation of a new grid
                // belongs to what is measured.
                const auto start = Bench::Clock::now();
                auto model = lib.grid();
                fetchGrid(*model);
                ourTiles = model->items.size();
                return Bench::secondsSince(start);
            },
            [&] { return raw.run(rawTiles); });
        // With manual time the library reports what is set here: the median of the grid's own
        // runs, without the raw runs between them.
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    // A ratio between different amounts of work would be worthless, so any other tile count turns
    // the run into an error.
    if (ourTiles != kGridAlbums || rawTiles != kGridAlbums)
        state.SkipWithError("the grid and the statement found other tiles");
    state.counters["tiles"] = static_cast<double>(ourTiles);
}
BENCHMARK(AlbumsGridFetchGroupedByAlbumArtist)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void AlbumsGridFetchUnchanged(benchmark::State& state)
{
    GridLibrary& lib = gridLibrary();
    RawGridTiles raw(lib);
    auto model = lib.grid();
    // This first fetch fills the model outside the timing, so that each timed fetch has tiles to
    // compare its answer with.
    fetchGrid(*model);
    std::size_t rawTiles = 0;
    bool anyChange = false;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            7,
            [&] {
                const auto start = Bench::Clock::now();
                fetchGrid(*model);
                // Gathered over all runs, since the flag tells only about the last fetch and a
                // change in an earlier one would be lost.
                anyChange = anyChange || model->lastFetchChanged;
                return Bench::secondsSince(start);
            },
            [&] { return raw.run(rawTiles); });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    if (anyChange || model->items.size() != kGridAlbums || rawTiles != kGridAlbums)
        state.SkipWithError("an unchanged library read as changed, or other tiles found");
}
BENCHMARK(AlbumsGridFetchUnchanged)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A library of `albums` albums of two tracks each, as a client lists it: change tracking on,
// so that the kept grid takes the writes in.
std::shared_ptr<Data::LibraryDatabase> sliceLibrary(int albums)
{
    // The waits for a page run the main queue on this thread, so the queue is bound to it first.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto path = (std::filesystem::temp_directory_path() / ("cvl-albums-slice-bench-" + std::to_string(albums) + ".sqlite")).string();
    std::shared_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);
    const std::string n = std::to_string(albums);
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        // Adding 100000 gives all numbers six digits, so that plain text order is also number
        // order: "Album 100002" comes before "Album 100010", whereas "Album 2" would come after
        // "Album 10".
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") "
               "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
               "parent_folder, sample_rate, bitdepth, source) SELECT 'Album ' || (100000 + i), 't', 'Album ' || "
               "(100000 + i), collated_string('Album ' || (100000 + i)), 'dev', 'Music/Album ' || i, 44100, 16, 0 FROM n");
        // The counter runs from 0 to twice the album count less one. Row 7 is track 2 of album 7 /
        // 2 + 1 = 4 and, with ids counting from 1, has track id 8; the second track of an album
        // thus has twice the album's id.
        c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * " + n + " - 1) "
               "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, "
               "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
               "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type, track_number, disc_number) "
               "SELECT 'Track ' || i, 't', 'Track ' || i, collated_string('Track ' || i), i / 2 + 1, 1, 1, 200.0, 0, "
               "1411, 44100, 16, 'dev', 'Music/' || i || '.flac', 'Music', 0, 'flac', i % 2 + 1, 1 FROM n");
        c.exec("COMMIT");
        // Run after the commit, so that the planner's statistics describe the filled tables.
        c.exec("ANALYZE");
    });
    return db;
}

// Arguments: albums; 0 nothing written, 1 a play counted, 2 an album retitled before each slice.
void AlbumsGridNewViewFirstSlice(benchmark::State& state)
{
    const int albums = static_cast<int>(state.range(0));
    const int write = static_cast<int>(state.range(1));
    auto db = sliceLibrary(albums);
    auto preferences = std::make_shared<Data::LibraryPreferences>(*db);
    // Each call makes another model, as a client opening a new view would, so nothing held by the
    // previous model can serve the slice. What is kept between slices has to live outside the
    // models.
    const auto grid = [&] {
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteClient,
                                                            Data::Playlist::localLibrary(*db, 2), db, preferences);
        model->sortKeys = {Data::TrackSortDescriptor{2, true}};
        model->playableSources = [] { return PlayableSources{{"dev"}, {}}; };
        model->prepare();
        return model;
    };
    const auto slice = [](AlbumsLocalListModel& model, std::size_t offset) {
        std::string page;
        model.writePageJson(offset, 10, [&](const std::string& text) { page = text; }, false);
        // Text in the page is the sign of an answer; as long as it is empty the wait goes on, up
        // to five minutes.
        if (!Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(5)))
            throw std::runtime_error("no page");
        // The view is closed within the slice, so closing is part of each measured time.
        model.close(false);
        return page.size();
    };
    // The grid read and kept, with what takes writes in read behind it.
    slice(*grid(), 0);
    // Waiting here keeps that work out of the first timed slice.
    db->runSync([] {});
    std::vector<double> times;
    std::uint64_t copied = 0;
    int made = 0;
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            // Steps of 37 spread the writes: the ids begin 1, 38, 75. As 37 shares no factor with
            // 2,000 or 20,000, no album comes up twice before all have had their turn.
            const std::string id = std::to_string(1 + (37 * made++) % albums);
            // The write is finished before the clock starts, so the slice pays only for taking it
            // in. The retitling also sets both sort columns, so the album's place in the order can
            // change: album 38 becomes "Album 138".
            db->runSync([&] {
                auto& c = db->connection();
                if (write == 1)
                    c.exec("UPDATE tracks SET play_count = play_count + 1 WHERE track_id = 2 * " + id);
                else if (write == 2)
                    c.exec("UPDATE albums SET title = 'Album 1' || " + id + ", sort_title = 'Album 1' || " + id +
                           ", sort_binary_title = collated_string('Album 1' || " + id + ") WHERE album_id = " + id);
            });
            // The counter keeps running over all slices, so the copies of one slice are the
            // difference between two readings.
            const std::uint64_t before = tilesCopied().load();
            const auto start = Bench::Clock::now();
            // The slice starts in the middle of the list, at 1,000 or 10,000, not at tiles that a
            // read from the top would meet at once.
            benchmark::DoNotOptimize(slice(*grid(), std::size_t(albums / 2)));
            times.push_back(Bench::secondsSince(start));
            copied += tilesCopied().load() - before;
        }
        state.SetIterationTime(Bench::median(times));
    }
    // This is a mean over all slices, while the time is a median, so a single slice that copies
    // many tiles still shows here.
    state.counters["tiles_copied_a_slice"] = static_cast<double>(copied) / static_cast<double>(times.size());
}
// The two sizes and three kinds of write give six runs, and each one sets up its own library and
// first grid before its timed slices.
BENCHMARK(AlbumsGridNewViewFirstSlice)
    ->ArgsProduct({{2000, 20000}, {0, 1, 2}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
