// SPDX-License-Identifier: GPL-3.0-or-later
// Tracks at library size, each measure beside the fastest honest use of SQLite for the same
// work: statements prepared once and columns read by their type. 100,000 synthetic tracks;
// CVL_BENCH_LARGE=1 makes 200,000. Every benchmark runs both sides in one run, in interleaved
// repetitions (the side that goes first alternates), and reports the two medians and their
// ratio (ours / raw).
//
// - BulkInsert: every track saved through Track::saveSync in transactions of 1,000, beside
//   the statements a save runs, prepared once, on a second file.
// - SaveOne: single saves, each its own transaction.
// - LoadById, LoadRange: the track row and its artist links.
// - Search/<query>: the program's search (page of 50 and its count) on one file, beside the
//   bare MATCH of the same expression stepped to its last row on the same file. "first" is
//   the first page of a query text (counted) after a write elsewhere in the file, "next" a
//   later page (count already known), "written" the first page after a track's full-text row
//   was rewritten (its length read again), "after_write" the first page beside the bare MATCH
//   run after the same write. "lengths_ms" is one read of every row's length, which the
//   first search pays after a write the library could not follow (after start-up the lengths
//   are read ahead in slices; "longest_slice_ms" is the longest, what a task queued behind
//   the read waits at most).

#include "bench/library/LibraryBench.h"
#include "library/db/FullTextLengths.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Corvelane::Data;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

const bool kLarge = std::getenv("CVL_BENCH_LARGE") && std::string(std::getenv("CVL_BENCH_LARGE")) == "1";
const int kTracks = kLarge ? 200000 : 100000;
constexpr int kArtists = 2000;
constexpr int kSample = 1000;
constexpr int kChunk = 1000;

using namespace Corvelane::Bench;

// 48 title words: none but the three "pre" words starts with "pre".
const char* kWords[] = {"Cello", "Suite", "Prelude", "Allemande", "Sonata", "Partita", "Fugue", "Aria",
                        "Gigue", "Minuet", "Gavotte", "Bourree", "Sarabande", "Courante", "Toccata", "Chaconne",
                        "Passacaglia", "Fantasia", "Invention", "Sinfonia", "Concerto", "Overture", "Rondo",
                        "Scherzo", "Nocturne", "Etude", "Ballade", "Mazurka", "Polonaise", "Waltz", "Impromptu",
                        "Intermezzo", "Rhapsody", "Serenade", "Divertimento", "Cantata", "Motet", "Madrigal",
                        "Requiem", "Mass", "Hymn", "Chorale", "Presto", "Preambule", "Adagio", "Largo",
                        "Andante", "Allegro"};
constexpr int kWordCount = 48;
// Groupings: each word marks a sixth of the library.
const char* kGroupings[] = {"Baroque", "Classical", "Romantic", "Modern", "Early", "Film"};

Track syntheticTrack(LibraryDatabase* db, int i)
{
    Track t(db);
    t.title = std::string(kWords[i % kWordCount]) + " " + kWords[(i / kWordCount) % kWordCount] + " " +
        std::to_string(i);
    // An artist's name in the title of every 250th track.
    if (i % 250 == 0)
        t.title += " Bach";
    t.setSortTitle(t.title);
    t.grouping = kGroupings[(i / 7) % 6];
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

std::unique_ptr<LibraryDatabase> newLibrary(const std::string& path)
{
    auto db = newBenchLibrary(path);
    db->runSync([&] {
        SqliteStatement insert(db->connection(), "INSERT INTO artists (name, name_collated, sort_name, "
                                                 "sort_binary_name, source) VALUES (?, ?, ?, ?, 0)");
        db->connection().exec("BEGIN");
        for (int i = 1; i <= kArtists; ++i) {
            const std::string name = "Artist " + std::to_string(i);
            insert.bindText(1, name).bindText(2, name).bindText(3, name).bindBlob(4, name);
            insert.run();
            insert.reset();
        }
        db->connection().exec("COMMIT");
    });
    return db;
}

// The column list our loaders read, in their order.
constexpr const char* kTrackColumns = Corvelane::Data::TrackSql::kTrackById;

// What the raw side keeps of a track: each column's value by its storage class, and the
// artist ids. A load keeps what it read, as ours keeps its records.
constexpr int kRawColumns = 61;
struct RawRow {
    std::array<std::int64_t, kRawColumns> integers{};
    std::array<double, kRawColumns> reals{};
    std::array<std::string, kRawColumns> texts;
    std::vector<std::int64_t> artists;
};

// The raw side: every statement prepared once on the database thread, rows read by type.
struct RawStatements {
    explicit RawStatements(LibraryDatabase& db)
        : lookup(db.connection(), "SELECT track_id FROM tracks WHERE service_id IS ? AND location_dev_or_strmid = ? "
                                  "AND location_rel_path = ? AND source = ? AND start_frame = ?"),
          insert(db.connection(),
                 "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, is_rating_computed, "
                 "start_frame, last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, "
                 "bitdepth, audio_channels, mqa, play_count, skip_count, location_dev_or_strmid, location_rel_path, "
                 "parent_folder, location_type, file_type, added_date, source, mbdata_loaded, genre, grouping, "
                 "track_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?)"),
          link(db.connection(), "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)"),
          row(db.connection(), kTrackColumns),
          links(db.connection(), "SELECT artist_id FROM tracks_artists WHERE track_id = ?")
    {
    }
    SqliteStatement lookup, insert, link, row, links;

    // The statements a save runs.
    void save(Corvelane::Platform::SqliteConnection& c, const Track& t)
    {
        const std::string rel = t.locationRelPath.string();
        c.execIgnoringResult("SAVEPOINT track_save");
        lookup.bindNull(1).bindText(2, t.locationDevOrStreamingId).bindText(3, rel).bindInt64(4, 0).bindInt64(5, 0);
        lookup.stepResult();
        lookup.reset();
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
        insert.bindText(i++, rel);
        insert.bindText(i++, rel.substr(0, rel.rfind('/')));
        insert.bindInt64(i++, 1);
        insert.bindText(i++, t.fileType);
        insert.bindDouble(i++, 2459000.5);
        insert.bindInt64(i++, 0);
        insert.bindInt64(i++, 0);
        insert.bindText(i++, *t.genre);
        insert.bindText(i++, *t.grouping);
        insert.bindInt64(i++, *t.trackNumber);
        insert.stepResult();
        insert.reset();
        const int64_t id = c.lastInsertRowid();
        for (int64_t artist : *t.artists_ids) {
            link.bindInt64(1, id).bindInt64(2, artist);
            link.stepResult();
            link.reset();
        }
        c.execIgnoringResult("RELEASE SAVEPOINT track_save");
    }

    // One track row and its links into `out`, every column read by its stored type.
    void load(int64_t id, RawRow& out)
    {
        row.bindInt64(1, id);
        if (row.stepResult() == Code::Row) {
            for (int column = 0, n = std::min<int>(row.columnCount(), kRawColumns); column < n; ++column) {
                const auto at = static_cast<std::size_t>(column);
                switch (row.columnType(column)) {
                case 1: out.integers[at] = row.columnInt64(column); break;
                case 2: out.reals[at] = row.columnDouble(column); break;
                case 3: out.texts[at] = row.columnText(column); break;
                case 4: out.texts[at] = row.columnBlob(column); break;
                default: break;
                }
            }
        }
        row.reset();
        links.bindInt64(1, id);
        while (links.stepResult() == Code::Row)
            out.artists.push_back(links.columnInt64(0));
        links.reset();
    }
};

struct Libraries {
    std::string folder = (std::filesystem::temp_directory_path() / "cvl-track-bench").string();
    std::unique_ptr<LibraryDatabase> ours;
    std::unique_ptr<LibraryDatabase> raw;
    std::unique_ptr<RawStatements> statements;
    Interleaved bulk;

    Libraries()
    {
        std::filesystem::create_directories(folder);
        ours = newLibrary(folder + "/ours.sqlite");
        raw = newLibrary(folder + "/raw.sqlite");
        raw->runSync([&] { statements = std::make_unique<RawStatements>(*raw); });
        // Bulk insert, a chunk of each side in turn.
        for (int first = 0, chunk = 0; first < kTracks; first += kChunk, ++chunk) {
            std::vector<Track> oursTracks, rawTracks;
            for (int i = first; i < std::min(kTracks, first + kChunk); ++i) {
                oursTracks.push_back(syntheticTrack(ours.get(), i));
                rawTracks.push_back(syntheticTrack(raw.get(), i));
            }
            auto oursSide = [&] {
                const auto start = Clock::now();
                ours->runSync([&] {
                    ours->connection().exec("BEGIN");
                    for (Track& t : oursTracks)
                        t.saveSync();
                    ours->connection().exec("COMMIT");
                });
                return secondsSince(start);
            };
            auto rawSide = [&] {
                const auto start = Clock::now();
                raw->runSync([&] {
                    raw->connection().exec("BEGIN");
                    for (const Track& t : rawTracks)
                        statements->save(raw->connection(), t);
                    raw->connection().exec("COMMIT");
                });
                return secondsSince(start);
            };
            if (chunk % 2 == 0) {
                bulk.ours.push_back(oursSide());
                bulk.raw.push_back(rawSide());
            } else {
                bulk.raw.push_back(rawSide());
                bulk.ours.push_back(oursSide());
            }
        }
    }
    ~Libraries()
    {
        raw->runSync([&] { statements.reset(); });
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

double sum(const std::vector<double>& values)
{
    double total = 0;
    for (double v : values)
        total += v;
    return total;
}

void BM_BulkInsert(benchmark::State& state)
{
    auto& libs = libraries();
    for (auto _ : state) {
        // Sums over all chunks; the ratio is of the sums.
        const double o = sum(libs.bulk.ours), w = sum(libs.bulk.raw);
        state.SetIterationTime(o);
        state.counters["ours_ms"] = o * 1000;
        state.counters["raw_ms"] = w * 1000;
        state.counters["ratio"] = w > 0 ? o / w : 0;
        state.counters["median_chunk_ratio"] = median(libs.bulk.raw) > 0 ? median(libs.bulk.ours) / median(libs.bulk.raw) : 0;
    }
    state.counters["tracks"] = kTracks;
}

void BM_SaveOne(benchmark::State& state)
{
    auto& libs = libraries();
    // Each side its own count: every save on either side inserts a track new to its file,
    // whichever side goes first.
    static int nextOurs = 0, nextRaw = 0;
    for (auto _ : state) {
        Interleaved times;
        times.run(
            200,
            [&] {
                Track t = syntheticTrack(libs.ours.get(), kTracks + nextOurs++);
                const auto start = Clock::now();
                t.saveSync();
                return secondsSince(start);
            },
            [&] {
                Track t = syntheticTrack(libs.raw.get(), kTracks + nextRaw++);
                const auto start = Clock::now();
                libs.raw->runSync([&] { libs.statements->save(libs.raw->connection(), t); });
                return secondsSince(start);
            });
        state.SetIterationTime(median(times.ours));
        times.report(state);
    }
}

void BM_LoadById(benchmark::State& state)
{
    auto& libs = libraries();
    const auto ids = sampleIds();
    for (auto _ : state) {
        Interleaved times;
        // Both sides run inside one database task, as list models load; the hop to the
        // database thread per call is the dispatcher's cost, not the statements'.
        times.run(
            9,
            [&] {
                const auto start = Clock::now();
                libs.ours->runSync([&] {
                    for (int64_t id : ids)
                        benchmark::DoNotOptimize(Track::loadById(libs.ours.get(), id, true));
                });
                return secondsSince(start);
            },
            [&] {
                const auto start = Clock::now();
                libs.raw->runSync([&] {
                    for (int64_t id : ids) {
                        RawRow row;
                        libs.statements->load(id, row);
                        benchmark::DoNotOptimize(row);
                    }
                });
                return secondsSince(start);
            });
        state.SetIterationTime(median(times.ours));
        times.report(state);
    }
}

void BM_LoadRange(benchmark::State& state)
{
    auto& libs = libraries();
    for (auto _ : state) {
        Interleaved times;
        times.run(
            9,
            [&] {
                std::vector<Track> list;
                list.reserve(kSample);
                for (int64_t id = 5001; id <= 5000 + kSample; ++id)
                    list.push_back(Track::makeLoadingPlaceholder(libs.ours.get(), {id, 0.0, ""}));
                const auto start = Clock::now();
                libs.ours->runSync([&] { return Track::reloadTracks(list, 0, list.size(), libs.ours.get()); });
                return secondsSince(start);
            },
            [&] {
                // Kept rows, made beforehand and freed after the timing, as ours' list is.
                std::vector<RawRow> rows(kSample);
                const auto start = Clock::now();
                libs.raw->runSync([&] {
                    for (int64_t id = 5001; id <= 5000 + kSample; ++id)
                        libs.statements->load(id, rows[static_cast<std::size_t>(id - 5001)]);
                });
                return secondsSince(start);
            });
        state.SetIterationTime(median(times.ours));
        times.report(state);
    }
}

// The expression the program's search binds for what a user typed.
std::string searchExpression(const std::string& text)
{
    return "{title grouping} : (" + LibraryDatabase::ftsMatchQuery(text) + ")";
}

// The bare side: the same expression matched and stepped to its last row; its row count.
int64_t bareMatchRows(LibraryDatabase& db, const std::string& expression)
{
    int64_t rows = 0;
    db.runSync([&] {
        auto s = db.connection().cachedStatement("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?");
        s->bindText(1, expression);
        while (s->stepResult() == Code::Row)
            ++rows;
    });
    return rows;
}

void BM_Search(benchmark::State& state, std::string text)
{
    auto& libs = libraries();
    LibraryDatabase& db = *libs.ours;
    const std::string expression = searchExpression(text);
    int64_t matches = 0;
    int64_t stamp = 0;
    // Any write drops the counts the search keeps; one to a preference between repetitions
    // makes every "first" a first page.
    auto forgetCounts = [&] {
        db.runSync([&] {
            db.connection().exec("INSERT OR REPLACE INTO preferences (name, value) VALUES ('bench', " +
                                 std::to_string(++stamp) + ")");
        });
    };
    // Rewrites the full-text row of track 1, as any change to a track does.
    auto rewriteRow = [&] {
        db.runSync([&] { db.connection().exec("UPDATE tracks SET title = title WHERE track_id = 1"); });
    };
    for (auto _ : state) {
        Interleaved first, next, written;
        std::vector<int64_t> ids;
        auto bare = [&] {
            const auto start = Clock::now();
            matches = bareMatchRows(db, expression);
            return secondsSince(start);
        };
        // The first page of the text, timed after `write`.
        auto firstPageAfter = [&](std::function<void()> write) {
            return [&, write] {
                write();
                const auto start = Clock::now();
                benchmark::DoNotOptimize(Track::searchIds(text, db, 0, 50, ids));
                return secondsSince(start);
            };
        };
        first.run(15, firstPageAfter(forgetCounts), bare);
        // Any query's first read after a write reloads the full-text index's structure; the
        // bare MATCH after the same write shows what of "first" is that.
        Interleaved afterWrite;
        afterWrite.run(15, firstPageAfter(forgetCounts), [&] {
            forgetCounts();
            return bare();
        });
        Track::searchIds(text, db, 0, 50, ids);
        next.run(
            15,
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(Track::searchIds(text, db, 50, 50, ids));
                return secondsSince(start);
            },
            bare);
        written.run(15, firstPageAfter(rewriteRow), bare);
        // The same rewrite before the bare MATCH too: the full-text index's changed structure
        // is read again by both sides, like for like.
        Interleaved rewritten;
        rewritten.run(15, firstPageAfter(rewriteRow), [&] {
            rewriteRow();
            return bare();
        });
        std::vector<double> lengthReads;
        for (int r = 0; r < 9; ++r) {
            lengthReads.push_back(db.runSync([&] {
                db.forgetFullTextLengths();
                const auto start = Clock::now();
                benchmark::DoNotOptimize(db.fullTextLengths());
                return secondsSince(start);
            }));
        }
        state.SetIterationTime(median(first.ours));
        first.report(state, "first_ms", "bare_ms", "first_ratio");
        next.report(state, "next_ms", "bare2_ms", "next_ratio");
        written.report(state, "written_ms", "bare3_ms", "written_ratio");
        afterWrite.report(state, "first2_ms", "bare_after_write_ms", "after_write_ratio");
        rewritten.report(state, "written2_ms", "bare_after_rewrite_ms", "after_rewrite_ratio");
        state.counters["lengths_ms"] = median(lengthReads) * 1000;
        // The same lengths read ahead in slices after start-up: the longest slice is what a
        // task queued behind the read waits at most.
        double longestSlice = 0;
        FullTextLengths ahead;
        for (bool more = true; more;) {
            const auto start = Clock::now();
            more = db.runSync([&] { return ahead.readAhead(db.connection(), FullTextLengths::readAheadRows); });
            longestSlice = std::max(longestSlice, secondsSince(start));
        }
        state.counters["longest_slice_ms"] = longestSlice * 1000;
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["tracks"] = kTracks;
}

// The value of the environment variable `name`, or `fallback` when it is not set.
std::string env(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return std::string(value ? value : fallback);
}

// The library file kept at `file`: made with the synthetic tracks the first time, opened as
// it is afterwards.
std::unique_ptr<LibraryDatabase> keptLibrary(const std::string& file)
{
    if (std::filesystem::exists(file)) {
        auto opened = std::make_unique<LibraryDatabase>(file);
        opened->registerSqlFunctions();
        opened->ensureSqlFunctions();
        // As the start-up does: keys found current are the ones the row reader takes.
        LibraryDatabase::recomputeSortKeys(*opened, true, [](bool, std::int64_t, std::int64_t) {});
        return opened;
    }
    auto made = newLibrary(file);
    for (int first = 0; first < kTracks; first += kChunk) {
        std::vector<Track> tracks;
        for (int i = first; i < std::min(kTracks, first + kChunk); ++i)
            tracks.push_back(syntheticTrack(made.get(), i));
        made->runSync([&] {
            made->connection().exec("BEGIN");
            for (Track& t : tracks)
                t.saveSync();
            made->connection().exec("COMMIT");
        });
    }
    return made;
}

// One query's search, or its bare MATCH, repeated on a kept file, for a profiler to see the
// search alone: CVL_BENCH_SEARCH_FILE names the file (made with the synthetic tracks the
// first time, kept afterwards), CVL_BENCH_SEARCH_SIDE is "ours", "bare" or "both",
// CVL_BENCH_SEARCH_TEXT the text ("bach"), CVL_BENCH_SEARCH_REPEAT the repetitions (10,000).
// Each repetition follows a write, as the "after_write" column does.
// Skipped without the file variable.
void BM_SearchRepeated(benchmark::State& state)
{
    const char* file = std::getenv("CVL_BENCH_SEARCH_FILE");
    if (!file) {
        state.SkipWithError("CVL_BENCH_SEARCH_FILE not set");
        return;
    }
    const std::string side = env("CVL_BENCH_SEARCH_SIDE", "ours");
    const std::string text = env("CVL_BENCH_SEARCH_TEXT", "bach");
    const int repeat = std::stoi(env("CVL_BENCH_SEARCH_REPEAT", "10000"));
    const std::unique_ptr<LibraryDatabase> kept = keptLibrary(file);
    LibraryDatabase& db = *kept;
    // A write to a temporary table drops what the search keeps as any write does, without the
    // disk work of a commit that would otherwise fill most of a profile; CVL_BENCH_SEARCH_WRITE=disk
    // writes to the file instead.
    const bool onDisk = env("CVL_BENCH_SEARCH_WRITE", "temp") == "disk";
    db.runSync([&] {
        db.connection().exec("CREATE TEMP TABLE IF NOT EXISTS bench_writes (name TEXT PRIMARY KEY, value)");
    });
    const std::string expression = searchExpression(text);
    int64_t stamp = 0;
    std::vector<int64_t> ids;
    int64_t matches = 0;
    // "both" alternates the two sides in one run, which a shared machine's drift between
    // separate runs cannot skew, and reports their ratio.
    const bool both = side == "both";
    for (auto _ : state) {
        std::vector<double> times, bareTimes;
        for (int r = 0; r < repeat; ++r) {
            db.runSync([&] {
                db.connection().exec(std::string(onDisk ? "INSERT OR REPLACE INTO preferences (name, value)"
                                                        : "INSERT OR REPLACE INTO temp.bench_writes (name, value)") +
                                     " VALUES ('bench', " + std::to_string(++stamp) + ")");
            });
            const bool bare = both ? r % 2 == 1 : side == "bare";
            const auto start = Clock::now();
            matches = bare ? bareMatchRows(db, expression) : Track::searchIds(text, db, 0, 50, ids);
            (both && bare ? bareTimes : times).push_back(secondsSince(start));
        }
        state.SetIterationTime(median(times));
        state.counters["median_ms"] = median(times) * 1000;
        if (both) {
            state.counters["bare_ms"] = median(bareTimes) * 1000;
            state.counters["ratio"] = median(times) / median(bareTimes);
        }
    }
    state.counters["matches"] = static_cast<double>(matches);
}

// The range load, or the raw statements' reads of the same ids, repeated on a kept file, for
// a profiler to see the load alone: CVL_BENCH_RANGE_FILE names the file (made as for
// BM_SearchRepeated), CVL_BENCH_RANGE_SIDE is "ours", "raw" or "both" (the two in turn on the
// same file, with their ratio), CVL_BENCH_RANGE_REPEAT the repetitions (100). Skipped
// without the file variable.
void BM_LoadRangeRepeated(benchmark::State& state)
{
    const char* file = std::getenv("CVL_BENCH_RANGE_FILE");
    if (!file) {
        state.SkipWithError("CVL_BENCH_RANGE_FILE not set");
        return;
    }
    const std::string side = env("CVL_BENCH_RANGE_SIDE", "both");
    const int repeat = std::stoi(env("CVL_BENCH_RANGE_REPEAT", "100"));
    const std::unique_ptr<LibraryDatabase> kept = keptLibrary(file);
    LibraryDatabase& db = *kept;
    std::unique_ptr<RawStatements> statements;
    db.runSync([&] { statements = std::make_unique<RawStatements>(db); });
    auto oursSide = [&] {
        std::vector<Track> list;
        list.reserve(kSample);
        for (int64_t id = 5001; id <= 5000 + kSample; ++id)
            list.push_back(Track::makeLoadingPlaceholder(&db, {id, 0.0, ""}));
        const auto start = Clock::now();
        db.runSync([&] { return Track::reloadTracks(list, 0, list.size(), &db); });
        return secondsSince(start);
    };
    auto rawSide = [&] {
        std::vector<RawRow> rows(kSample);
        const auto start = Clock::now();
        db.runSync([&] {
            for (int64_t id = 5001; id <= 5000 + kSample; ++id)
                statements->load(id, rows[static_cast<std::size_t>(id - 5001)]);
        });
        return secondsSince(start);
    };
    for (auto _ : state) {
        Interleaved times;
        if (side == "both") {
            times.run(repeat, oursSide, rawSide);
        } else {
            for (int r = 0; r < repeat; ++r)
                (side == "raw" ? times.raw : times.ours).push_back(side == "raw" ? rawSide() : oursSide());
        }
        state.SetIterationTime(median(side == "raw" ? times.raw : times.ours));
        times.report(state);
    }
    db.runSync([&] { statements.reset(); });
}

}  // namespace

BENCHMARK(BM_SearchRepeated)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRangeRepeated)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkInsert)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOne)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadById)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRange)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_word, std::string("gigue"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, two_words, std::string("gigue sonata"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, three_words, std::string("gigue sonata aria"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common_prefix, std::string("pre"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, short_prefix, std::string("sym"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, artist_name, std::string("bach"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, sixth_of_library, std::string("romantic"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, no_match, std::string("zzyzx"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, number, std::string("1234"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
