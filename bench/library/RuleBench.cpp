// SPDX-License-Identifier: GPL-3.0-or-later
// Smart-playlist rules, playlist files and favourites at library size (100,000 tracks),
// each beside the plainest SQLite doing the same work. Ours and the reference are separate
// benchmarks named <case>/ours and <case>/raw; compare-rules.sh runs them in one run and
// prints the ratios.
//
// - Rule/<rule>: the rule's WHERE text with bound values, prepared and stepped to the end,
//   beside the same rule with its constants written into the text.
// - SortTexts: sortTextsOfTracks over an artist-sorted list, beside reading that list.
// - ResolveM3u: 10,000 entries (90 % known files) resolved, beside the batched lookup
//   statements alone.
// - Favorites: 5,000 favourite tracks restored, beside one prepared lookup and update each
//   (both sides commit per track; the file is not flushed, so the lookups are measured).

#include "bench/library/LibraryBench.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/playlistfiles/BackupFavorites.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "foundation/volumes/Volumes.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Corvelane::Data;
using Corvelane::Platform::SqliteStatement;

namespace {

// The sizes depend on each other. Favourites use the files i * 2 - 1, so kFavorites can be at most
// half of kFiles: 5,000 reaches file 9,999, the last one. kFiles must not exceed kTracks, or files
// past the last track would have no row and the 9,000 that resolveOurs expects would not be
// reached.
constexpr int kTracks = 100000;
constexpr int kArtists = 20000;
constexpr int kFiles = 10000;
constexpr int kFavorites = 5000;

// The state all these benchmarks share. A track row stores its place as volume plus a path below
// the mount point, so the plain SQL needs volume and mountRelative to build the same keys that the
// fill wrote.
struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<LibraryDatabase> db;
    std::string volume;
    std::string mountRelative;  // the files' folder relative to its mount point
    std::vector<std::string> paths;  // the M3U entries; every tenth file is unknown
};

// Files on disk, track rows, lookups and the favourites' JSON all take their names from here, so
// one index means the same file everywhere.
std::string fileName(int i)
{
    return "track" + std::to_string(i) + ".flac";
}

Fixture& fixture()
{
    // Built once, by the first benchmark that asks. Each asks before its timed loop, so the fill
    // is in no measurement.
    static Fixture f = [] {
        Fixture made;
        made.folder = std::filesystem::temp_directory_path() / "cvl-rule-bench";
        // The folder's name is fixed and Fixture does not delete it, so the library of a former
        // run would otherwise be opened again with its rows.
        std::filesystem::remove_all(made.folder);
        std::filesystem::create_directories(made.folder / "files");
        for (int i = 0; i < kFiles; ++i) {
            const auto path = (made.folder / "files" / fileName(i)).string();
            std::ofstream(path) << "x";
            made.paths.push_back(path);
        }
        made.volume = Corvelane::Util::volumeUuidForPath(made.paths.front(), false);
        const auto mount = Corvelane::Util::volumeMountPoint(made.paths.front());
        // For a temporary folder /tmp on the root file system this gives
        // "tmp/cvl-rule-bench/files", without a leading slash. Track paths are this text, a slash
        // and the file name.
        made.mountRelative = std::filesystem::relative(made.folder / "files", mount).string();
        made.db = std::make_unique<LibraryDatabase>((made.folder / "library.sqlite").string());
        auto& db = *made.db;
        db.createSchema();
        db.registerSqlFunctions();
        db.ensureSqlFunctions();
        db.runSync([&] {
            auto& c = db.connection();
            // A single transaction holds the artists, the tracks and their links, so the fill does
            // not pay for a commit on every row.
            c.exec("BEGIN");
            SqliteStatement artist(c, "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) "
                                      "VALUES (?, ?, ?, ?, 0)");
            // Starts at 1 because the links below use this number as artist_id, counting on the
            // new rows being numbered from 1.
            for (int i = 1; i <= kArtists; ++i) {
                // 7919 and 100003 have no common factor, so the 20,000 names all differ, yet do
                // not come in the order of their rows: artist 1 is "Artist 7919", artist 13
                // "Artist 2944". The largest product, about 158 million, fits an int.
                const std::string name = "Artist " + std::to_string(i * 7919 % 100003);
                artist.bindText(1, name).bindText(2, name).bindText(3, name).bindBlob(4, name);
                artist.run();
                artist.reset();
            }
            SqliteStatement track(
                c, "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, sort_binary_artists, "
                   "last_frame, length_frames, total_time_seconds, modified_date, added_date, bitrate, sample_rate, "
                   "bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES "
                   "(?, ?, ?, ?, ?, 1000, 1000, ?, 0, julianday('now') - ?, 1411, ?, ?, ?, ?, ?, 0, 'flac')");
            SqliteStatement link(c, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)");
            for (int i = 0; i < kTracks; ++i) {
                const std::string title = "Title " + std::to_string(i);
                // 31 shares no factor with 20,000, so the tracks spread evenly, five to each
                // artist: track 0 gets artist 1, track 1 artist 32, and track 20,000 artist 1
                // again.
                const int artistId = 1 + (i * 31) % kArtists;
                // The first files of the M3U are tracks of the library, except every tenth.
                const bool known = i < kFiles && i % 10 != 0;
                track.bindText(1, title).bindText(2, title).bindText(3, title).bindBlob(4, title);
                // The same formula as the artist's name above. If one changes, the other must too,
                // or a track's sort text no longer agrees with its linked artist.
                track.bindBlob(5, "Artist " + std::to_string(artistId * 7919 % 100003));
                // Durations run from 100 to 399 seconds and the added dates from now to 399 days
                // back. favoritesJson repeats the duration formula.
                track.bindDouble(6, 100 + i % 300).bindInt64(7, i % 400);
                // One track in five is at 96000 and one in seven has 24 bits; both hold for every
                // 35th.
                track.bindInt64(8, i % 5 ? 44100 : 96000).bindInt64(9, i % 7 ? 16 : 24);
                // An unknown track differs in volume and in file name, so neither can match an M3U
                // entry: track 11 is track11.flac on the real volume, track 10 is x10 on "OTHER".
                track.bindText(10, known ? made.volume : "OTHER");
                track.bindText(11, made.mountRelative + "/" + (known ? fileName(i) : "x" + std::to_string(i)));
                track.bindText(12, made.mountRelative);
                track.run();
                track.reset();
                // The row id has to be read before link.run(), whose own insert would replace it.
                link.bindInt64(1, c.lastInsertRowid()).bindInt64(2, artistId);
                link.run();
                link.reset();
            }
            c.exec("COMMIT");
            // The indexes a library has once its start-up made them.
            for (std::string_view sql : SchemaSql::indexes) c.exec(std::string(sql));
            // Each favourite is its own commit on both sides; without this the disk's flushes
            // would be all that is measured.
            c.exec("PRAGMA synchronous = OFF");
        });
        // No main loop runs here to take the change notices.
        db.stopChangeTracking();
        return made;
    }();
    return f;
}

// The number is the benchmark's argument, 0 to 2, so both sides of a pair get the same rule.
Predicate rule(int which)
{
    return Corvelane::Bench::benchRule(which);
}

// Both sides run through here and differ only in the WHERE text and its values. The statement is
// prepared on each call, so preparing it counts in both times.
std::int64_t runRule(LibraryDatabase& db, const std::string& where, const std::vector<SqlValue>& values,
                     const std::set<PredicateJoin>& joins)
{
    return db.runSync([&] {
        // DISTINCT because a join can give one track several rows. The parentheses keep an OR in
        // the rule from escaping the source condition.
        SqliteStatement statement(db.connection(), "SELECT DISTINCT tracks.track_id FROM tracks" +
                                                       LibraryDatabase::joinClausesText(joins) +
                                                       " WHERE tracks.source = 0 AND (" + where + ")");
        bindSqlValues(statement, values);
        std::int64_t rows = 0;
        while (statement.step()) ++rows;
        return rows;
    });
}

void ruleOurs(benchmark::State& state)
{
    auto& f = fixture();
    const Predicate tree = rule(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Turning the rule into SQL is part of what is timed here; ruleRaw does it once before its
        // loop.
        const SqlWhere where = Predicate::toSqlWhere(tree, "tracks");
        benchmark::DoNotOptimize(runRule(*f.db, where.text, where.values, Predicate::usedKeys(tree)));
    }
}

void ruleRaw(benchmark::State& state)
{
    auto& f = fixture();
    const Predicate tree = rule(static_cast<int>(state.range(0)));
    // The constants are in the text, so runRule gets an empty list of values.
    const std::string literal = Predicate::toSqlLiteral(tree, "tracks");
    const auto joins = Predicate::usedKeys(tree);
    for (auto _ : state) benchmark::DoNotOptimize(runRule(*f.db, literal, {}, joins));
}

std::vector<TrackListEntry> artistSortedEntries(LibraryDatabase& db)
{
    return db.runSync([&] {
        SqliteStatement statement(db.connection(), "SELECT track_id, total_time_seconds, sort_binary_artists FROM "
                                                   "tracks ORDER BY sort_binary_artists");
        std::vector<TrackListEntry> entries;
        while (statement.step())
            entries.push_back({statement.columnInt64(0), statement.columnDouble(1), statement.columnBlob(2)});
        return entries;
    });
}

void sortTextsOurs(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        // Read again in every iteration, so this time includes all the work of sortTextsRaw, and
        // the difference between the two is the cost of the sort texts.
        auto entries = artistSortedEntries(*f.db);
        f.db->runSync([&] { TrackSortDescriptor::sortTextsOfTracks({1, true}, entries, f.db.get()); });
        benchmark::DoNotOptimize(entries.data());
    }
}

void sortTextsRaw(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(artistSortedEntries(*f.db).data());
}

void resolveOurs(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        // Items and result lists are made anew each time, so no iteration starts from the results
        // of the last; filling in the 10,000 paths is timed as well.
        std::vector<PlaylistItem> items(f.paths.size());
        for (std::size_t i = 0; i < items.size(); ++i) items[i].localPath = f.paths[i];
        std::vector<std::int64_t> ids;
        std::vector<PlaylistItem> missing;
        resolvePlaylistItems(ids, items, missing, *f.db, nullptr, nullptr, [](auto, auto, auto) {});
        // The files 0, 10, 20 up to 9,990 have no track, which leaves 9,000 ids. Any other count
        // marks the benchmark as failed, so a fast but wrong result is not reported as a time.
        if (ids.size() != kFiles * 9 / 10) state.SkipWithError("wrong count");
    }
}

void resolveRaw(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        std::size_t found = f.db->runSync([&] {
            std::size_t rows = 0;
            // 500 paths to a statement: the 10,000 entries take 20 statements, each prepared
            // inside the timed loop.
            for (std::size_t first = 0; first < f.paths.size(); first += 500) {
                std::string sql = "SELECT track_id, location_rel_path, start_frame, last_frame, length_frames FROM "
                                  "tracks WHERE location_dev_or_strmid == ? COLLATE NOCASE AND location_rel_path IN (";
                // The last batch may be shorter; the number of placeholders and of bound values
                // both follow this count.
                const std::size_t count = std::min<std::size_t>(500, f.paths.size() - first);
                for (std::size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
                SqliteStatement statement(f.db->connection(), sql + ")");
                statement.bindText(1, f.volume);
                // Parameter 1 is the volume, so path i of the batch is parameter i + 2, and its
                // file number is first + i.
                for (std::size_t i = 0; i < count; ++i)
                    statement.bindText(static_cast<int>(i + 2), f.mountRelative + "/" + fileName(int(first + i)));
                while (statement.step()) ++rows;
            }
            return rows;
        });
        benchmark::DoNotOptimize(found);
    }
}

std::string favoritesJson(const Fixture& f)
{
    std::string json = R"({"tracks":[)";
    // i = 1 gives file 1 and i = 5,000 gives file 9,999. An odd number is never a multiple of ten,
    // so every favourite names a track that the fill made known.
    for (int i = 1; i <= kFavorites; ++i) {
        const int index = i * 2 - 1;  // odd files: known ones except every tenth
        // Title and duration follow the formulas of the fill, so each entry agrees with its track:
        // index 301 is "Title 301" with 101 seconds.
        json += std::string(i > 1 ? "," : "") + R"({"title":"Title )" + std::to_string(index) +
                R"(","favoritedAt":1700000000.5,"duration":)" + std::to_string(100 + index % 300) +
                R"(,"deviceUuid":")" + f.volume + R"(","relPath":")" + f.mountRelative + "/" + fileName(index) + "\"}";
    }
    return json + "]}";
}

void favoritesOurs(benchmark::State& state)
{
    auto& f = fixture();
    rapidjson::Document document;
    // Parsed once, outside the timed loop. Parse copies the strings into the document, so the
    // temporary JSON text may go after this line.
    document.Parse(favoritesJson(f).c_str());
    for (auto _ : state)
        restoreBackupFavorites(*f.db, document, [](auto) {}, [](auto, auto, auto) {});
}

void favoritesRaw(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        f.db->runSync([&] {
            SqliteStatement find(f.db->connection(),
                                 "SELECT track_id, total_time_seconds FROM tracks WHERE source = 0 AND "
                                 "location_dev_or_strmid = ? AND parent_folder = ? AND location_rel_path = ?");
            SqliteStatement update(f.db->connection(), "UPDATE tracks SET favorite_date = ? WHERE track_id = ?");
            for (int i = 1; i <= kFavorites; ++i) {
                // The fill wrote mountRelative as every track's parent_folder, so these three
                // values together name one known file.
                find.bindText(1, f.volume).bindText(2, f.mountRelative).bindText(3, f.mountRelative + "/" + fileName(i * 2 - 1));
                // Every row at the path is read: two tracks may share a file.
                std::optional<std::int64_t> id;
                while (find.step())
                    if (!id) id = find.columnInt64(0);
                // A statement has to be reset before new values can be bound to it for the next
                // favourite.
                find.reset();
                if (id) {
                    update.bindDouble(1, 1700000000.5).bindInt64(2, *id);
                    update.run();
                    update.reset();
                }
            }
        });
    }
}

}  // namespace

// DenseRange includes both ends, so rules 0, 1 and 2 run and are reported as Rule/ours/0 to
// Rule/ours/2.
BENCHMARK(ruleOurs)->Name("Rule/ours")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleRaw)->Name("Rule/raw")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(sortTextsOurs)->Name("SortTexts/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(sortTextsRaw)->Name("SortTexts/raw")->Unit(benchmark::kMillisecond);
BENCHMARK(resolveOurs)->Name("ResolveM3u/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(resolveRaw)->Name("ResolveM3u/raw")->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so this pair, which writes favourite dates into
// the shared library, comes after those that only read it.
BENCHMARK(favoritesOurs)->Name("Favorites/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(favoritesRaw)->Name("Favorites/raw")->Unit(benchmark::kMillisecond);
