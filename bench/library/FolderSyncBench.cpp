// SPDX-License-Identifier: GPL-3.0-or-later
// Watched-folder scans on a generated tree of tagged FLAC files, each beside the bare work
// it cannot avoid: the full import beside a walk that reads the same tags with the same
// reader, the rescan of an unchanged tree beside a walk with one stat per file, and the
// pass after one changed file in libraries of growing size, a rescan after 1 % of the
// files were retagged, and the same retagging taken in by the folder's watch alone.
// CVL_SYNC_BENCH_FILES sets the
// tree's size (10,000 by default); the tree is made once, in a temporary folder.

#include <benchmark/benchmark.h>

#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/ImportJournal.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/tags/TrackFileInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Corvelane;

struct Tree {
    std::string root;
    std::string deviceId;
    std::string mountPoint;
    int files = 0;
};

// The bytes of a FLAC file with its comment block replaced by one holding `tags`: the other
// metadata blocks and the audio frames are the seed's.
std::string withComments(const std::string& seed, const std::vector<std::pair<std::string, std::string>>& tags)
{
    const auto le32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    std::string comments;
    const std::string vendor = "bench";
    le32(comments, std::uint32_t(vendor.size()));
    comments += vendor;
    le32(comments, std::uint32_t(tags.size()));
    for (const auto& [key, value] : tags) {
        le32(comments, std::uint32_t(key.size() + 1 + value.size()));
        comments += key + "=" + value;
    }
    std::vector<std::pair<int, std::string>> blocks;
    std::size_t at = 4;
    bool last = false;
    while (!last && at + 4 <= seed.size()) {
        const auto header = static_cast<unsigned char>(seed[at]);
        last = header & 0x80;
        const std::size_t length = (std::size_t(static_cast<unsigned char>(seed[at + 1])) << 16) |
                                   (std::size_t(static_cast<unsigned char>(seed[at + 2])) << 8) |
                                   std::size_t(static_cast<unsigned char>(seed[at + 3]));
        if ((header & 0x7f) != 4) blocks.emplace_back(header & 0x7f, seed.substr(at + 4, length));
        at += 4 + length;
        if (blocks.size() == 1) blocks.emplace_back(4, comments);  // right after STREAMINFO
    }
    std::string out = "fLaC";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& [type, body] = blocks[i];
        out.push_back(char((i + 1 == blocks.size() ? 0x80 : 0) | type));
        out.push_back(char((body.size() >> 16) & 0xff));
        out.push_back(char((body.size() >> 8) & 0xff));
        out.push_back(char(body.size() & 0xff));
        out += body;
    }
    return out + seed.substr(at);
}

const char* const genres[] = {"Jazz", "Rock", "Classical", "Folk", "Soul", "Pop", "Blues", "Electronic"};

// The tree's file `i`, below its root: ten tracks an album, three albums an artist, one album
// in twenty a compilation of tracks by artists of their own.
std::string relativePathOf(int i)
{
    const int album = i / 10;
    const bool compilation = album % 20 == 19;
    const std::string albumArtist = compilation ? "Various Artists" : "Artist " + std::to_string(album / 3);
    return albumArtist + "/Album " + std::to_string(album) + "/" + std::to_string(i % 10 + 1) + ".flac";
}

// The tags of the tree's file `i`; after `retagging` retaggings (retagFiles) its title and
// genre are others: compare-folder-sync.sh writes the same into mpd's copy with metaflac.
std::vector<std::pair<std::string, std::string>> tagsOf(int i, int retagging)
{
    const int album = i / 10;
    const int artist = album / 3;
    const bool compilation = album % 20 == 19;
    const std::string albumTitle = "Album " + std::to_string(album);
    const std::string albumArtist = compilation ? "Various Artists" : "Artist " + std::to_string(artist);
    const std::string trackArtist = compilation ? "Guest " + std::to_string(i) : albumArtist;
    std::vector<std::pair<std::string, std::string>> tags = {
        {"TITLE", "Song " + std::to_string(i) + (retagging ? ", take " + std::to_string(retagging) : "")},
        {"ARTIST", trackArtist},
        {"ALBUM", albumTitle},
        {"TRACKNUMBER", std::to_string(i % 10 + 1)},
        {"GENRE", genres[(artist + retagging) % 8]},
        {"DATE", std::to_string(1960 + album % 60)},
    };
    if (compilation) tags.emplace_back("ALBUMARTIST", albumArtist);
    return tags;
}

// A tree shaped like a real library: ten tracks an album, three albums an artist, one album in
// twenty a compilation of tracks by artists of their own, every artist, album and title
// distinct, so the library's tables grow with the tree as a real library's do. Each file is the
// same short audio with its own comment block.
const Tree& tree()
{
    static Tree t = [] {
        Tree made;
        const char* count = std::getenv("CVL_SYNC_BENCH_FILES");
        made.files = count ? std::atoi(count) : 10000;
        const fs::path base = fs::temp_directory_path() / ("cvl-sync-bench-distinct-" + std::to_string(made.files));
        made.root = (base / "Music").string();
        const std::string seedPath = (base / "seed.flac").string();
        if (!fs::exists(base / "done")) {
            fs::remove_all(base);
            fs::create_directories(made.root);
            const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + seedPath + "' synth 0.05 sine 440";
            if (std::system(make.c_str()) != 0)
                return made;
            std::ifstream in(seedPath, std::ios::binary);
            const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (int i = 0; i < made.files; ++i) {
                const fs::path file = fs::path(made.root) / relativePathOf(i);
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << withComments(seed, tagsOf(i, 0));
            }
            std::ofstream((base / "done").string()) << "1";
        }
        made.deviceId = Util::volumeUuidForPath(made.root, false);
        made.mountPoint = Util::volumeMountPoint(made.root);
        return made;
    }();
    return t;
}

std::unique_ptr<Data::LibraryDatabase> newLibrary(const std::string& path)
{
    fs::remove(path);
    auto db = std::make_unique<Data::LibraryDatabase>(path);
    db->createSchema();
    db->registerSqlFunctions();
    db->createTracksFtsTriggers();
    db->ensureSqlFunctions();
    db->createSortKeyTriggers(false);
    return db;
}

void runPass(Data::LocalLibraryMediaSync& sync, const std::string& folder, bool full, bool subfolders)
{
    const Tree& t = tree();
    sync.syncFolder(folder, full, subfolders, t.deviceId, t.mountPoint);
    Dispatch::MainQueue::instance().runUntil([&] { return sync.isIdle(); }, std::chrono::hours(1));
}

std::string libraryPath() { return (fs::temp_directory_path() / "cvl-sync-bench.db").string(); }

// With CVL_SYNC_BENCH_STATEMENTS set, the import's statements are counted as they end (one-off
// ones included): for each text, the runs, the virtual-machine steps and the rows stepped through
// in full scans (triggers' work counts to the statement that fired them), printed per file, most
// steps first, and how often SQLite compiled it again after a change of the schema. Run at two tree sizes, a statement whose steps per file grow with the library
// stands out.
struct StatementSteps {
    long long runs = 0;
    long long vm = 0;
    long long fullScan = 0;
    long long sorts = 0;
    long long autoIndex = 0;
    long long reprepared = 0;
};
std::map<std::string, StatementSteps>& statementSteps()
{
    static std::map<std::string, StatementSteps> steps;
    return steps;
}

int countStatement(unsigned, void*, void* stmt, void*)
{
    auto* s = static_cast<sqlite3_stmt*>(stmt);
    StatementSteps& c = statementSteps()[sqlite3_sql(s)];
    ++c.runs;
    c.vm += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    c.fullScan += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
    c.sorts += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_SORT, 1);
    c.autoIndex += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_AUTOINDEX, 1);
    c.reprepared += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 1);
    return 0;
}

bool countingStatements() { return std::getenv("CVL_SYNC_BENCH_STATEMENTS") != nullptr; }

void startCountingStatements(Data::LibraryDatabase& db)
{
    if (!countingStatements())
        return;
    statementSteps().clear();
    sqlite3_trace_v2(db.connection().handle(), SQLITE_TRACE_PROFILE, countStatement, nullptr);
}

void printStatementSteps(Data::LibraryDatabase& db)
{
    if (!countingStatements())
        return;
    sqlite3_trace_v2(db.connection().handle(), 0, nullptr, nullptr);
    std::vector<std::pair<std::string, StatementSteps>> all(statementSteps().begin(), statementSteps().end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.vm > b.second.vm; });
    const double files = tree().files;
    int current = 0, highest = 0;
    sqlite3_db_status(db.connection().handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    const int written = current;
    sqlite3_db_status(db.connection().handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    std::fprintf(stderr, "%.2f pages written per file, %.2f pages read per file\n", written / files, current / files);
    for (const auto& [sql, c] : all)
        std::fprintf(stderr, "%8lld runs %10.1f vm/file %9.1f scan/file %6lld sorts %3lld autoindex %5lld reprepared  %.220s\n",
                     c.runs, c.vm / files, c.fullScan / files, c.sorts, c.autoIndex, c.reprepared, sql.c_str());
}

// The CPU time the whole program has used so far, every thread, user and system, in ms.
double programCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_FullImport(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    double importCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newLibrary(libraryPath());
        auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
        startCountingStatements(*db);
        // The import's own CPU, as mpd's is taken around its update: from the pass's start to
        // the library closed (its last writes), without the program's start or the empty
        // library's making.
        const double cpuBefore = programCpuMs();
        state.ResumeTiming();
        runPass(*sync, tree().root, true, false);
        state.PauseTiming();
        printStatementSteps(*db);
        db->close();
        importCpuMs += programCpuMs() - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(tree().files, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["import_cpu_ms"] = benchmark::Counter(importCpuMs, benchmark::Counter::kAvgIterations);
}

// The bare work of an import: the same walk, and the same tags read into memory.
void BM_WalkAndReadTags(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t seen = 0;
        Data::PathSet folders;
        // Each folder listed once, by the walk, as the import does.
        Data::FolderListings listings;
        Data::collectFolderTree(tree().root, seen, folders, nullptr, &listings);
        std::vector<Tags::TrackFileInfo> read;
        for (const auto& folder : folders) {
            std::vector<Data::ListedEntry> entries;
            if (!listings.take(folder, entries))
                Data::listFolder(folder, false, entries);
            for (const auto& e : entries)
                if (e.kind == Data::ListedEntry::Kind::file) {
                    read.emplace_back(e.path);
                    read.back().read();
                }
        }
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["files/s"] = benchmark::Counter(tree().files, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RescanUnchanged(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto db = newLibrary(libraryPath());
    auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
    runPass(*sync, tree().root, true, false);
    for (auto _ : state)
        runPass(*sync, tree().root, true, false);
    db->close();
}

// The bare work of a rescan: the walk and one stat per file.
void BM_WalkAndStat(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t seen = 0;
        Data::PathSet folders;
        Data::collectFolderTree(tree().root, seen, folders, nullptr);
        for (const auto& folder : folders) {
            std::vector<Data::ListedEntry> entries;
            Data::listFolder(folder, false, entries);
            for (const auto& e : entries) {
                struct stat st {};
                benchmark::DoNotOptimize(::stat(e.path.c_str(), &st));
            }
        }
    }
}

// The tree's every hundredth file (the first track of every tenth album, spread over the whole
// tree, never a compilation's), as a retagging of 1 % of a library leaves them: the files
// compare-folder-sync.sh retags for mpd's side too.
std::vector<int> retaggedFiles()
{
    std::vector<int> files;
    for (int i = 0; i < tree().files; i += 100) files.push_back(i);
    return files;
}

// Rewrites each file with the tags of its `retagging`-th retagging (another title and genre,
// so the file's size changes too), and moves its modification time one second past what it
// was, so every pass after it reads the files again, whatever touched them before.
void retagFiles(const std::vector<int>& files, int retagging)
{
    const Tree& t = tree();
    for (const int i : files) {
        const std::string path = t.root + "/" + relativePathOf(i);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << withComments(bytes, tagsOf(i, retagging));
        struct timeval times[2] = {{st.st_mtime + 1, 0}, {st.st_mtime + 1, 0}};
        utimes(path.c_str(), times);
    }
}

// A full rescan after 1 % of the files were retagged: every changed file read again and its
// row written, the rest looked at by their times, sizes and change times.
void BM_RescanRetagged(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto db = newLibrary(libraryPath());
    auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
    runPass(*sync, tree().root, true, false);
    const std::vector<int> files = retaggedFiles();
    // Each pass sees tags that differ from the row's, whatever an earlier run left.
    int retagging = static_cast<int>(std::time(nullptr) % 1000) * 10;
    for (auto _ : state) {
        state.PauseTiming();
        retagFiles(files, ++retagging);
        state.ResumeTiming();
        runPass(*sync, tree().root, true, false);
    }
    state.counters["changed"] = static_cast<double>(files.size());
    db->close();
}

// The CPU time the calling thread has used so far, user and system, in ms.
double threadCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
        + usage.ru_stime.tv_usec / 1000.0;
}

// 1 % of a watched library retagged on disk, taken in by the folder's watch alone (no rescan
// asked for): the time from the first write until every changed file's new title is in its
// row, and the CPU the program spent meanwhile, every thread, the retagging's own writes left
// out. The library is the program's own import of the tree, its folder watched as a user's.
void BM_WatchedRetag(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const Tree& t = tree();
    auto db = newLibrary(libraryPath());
    auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
    // Added as the settings add a folder: watched from then on, and imported.
    if (Data::SynchronizedFolders::add(sync, t.root, t.deviceId, "", t.mountPoint) != 0
        || !sync->isMonitored(t.deviceId, Util::relativePathUnder(t.root, t.mountPoint, false).value_or(""))) {
        state.SkipWithError("the folder could not be watched");
        return;
    }
    runPass(*sync, t.root, true, true);
    const std::vector<int> files = retaggedFiles();
    // The rows of the changed files, found once by their paths before anything is timed.
    std::vector<std::int64_t> ids;
    db->runSync([&] {
        Platform::SqliteStatement s(db->connection(), "SELECT track_id, location_rel_path FROM tracks");
        std::map<std::string, std::int64_t> byPath;
        while (s.step())
            byPath[s.columnText(1)] = s.columnInt64(0);
        const std::string rootRel = Util::relativePathUnder(t.root, t.mountPoint, false).value_or("");
        for (const int i : files)
            if (auto at = byPath.find(rootRel + "/" + relativePathOf(i)); at != byPath.end())
                ids.push_back(at->second);
    });
    if (ids.size() != files.size()) {
        state.SkipWithError(("the import left out retagged files: " + std::to_string(ids.size()) + " of " + std::to_string(files.size())).c_str());
        return;
    }
    int retagging = static_cast<int>(std::time(nullptr) % 1000) * 10 + 5000;
    startCountingStatements(*db);
    double cpuMs = 0;
    std::size_t late = 0;
    for (auto _ : state) {
        ++retagging;
        const std::string retitled = "%, take " + std::to_string(retagging);
        std::set<std::int64_t> waiting(ids.begin(), ids.end());
        const double cpuBefore = programCpuMs();
        const double writerBefore = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        retagFiles(files, retagging);
        const double writes = threadCpuMs() - writerBefore;
        // Looked at every 50 ms, by row id, only the rows still waiting: a small part of the work.
        auto lastLook = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        Dispatch::MainQueue::instance().runUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastLook < std::chrono::milliseconds(50))
                    return false;
                lastLook = now;
                db->runSync([&] {
                    Platform::SqliteStatement s(db->connection(),
                                                "SELECT title LIKE ?2 FROM tracks WHERE track_id = ?1");
                    for (auto at = waiting.begin(); at != waiting.end();) {
                        s.bindInt64(1, *at);
                        s.bindText(2, retitled);
                        const bool taken = s.step() && s.columnInt64(0) == 1;
                        s.reset();
                        at = taken ? waiting.erase(at) : std::next(at);
                    }
                });
                return waiting.empty();
            },
            std::chrono::minutes(10));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        late += waiting.size();
        // The CPU counts every pass the events started, to their ends.
        Dispatch::MainQueue::instance().runUntil([&] { return sync->isIdle(); }, std::chrono::hours(1));
        cpuMs += programCpuMs() - cpuBefore - writes;
    }
    state.counters["changed"] = static_cast<double>(files.size());
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["not_taken"] = static_cast<double>(late);
    printStatementSteps(*db);
    sync->stopObservers();
    db->close();
}

// One file changed: the pass its folder's event asks for, with `range(0)` more tracks in
// the library (rows of another volume, so the scan itself does not grow).
void BM_OneChangedFile(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto db = newLibrary(libraryPath());
    auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
    runPass(*sync, tree().root, true, false);
    db->runSync([&] {
        db->connection().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                              + std::to_string(state.range(0))
                              + ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, "
                                "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                                "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT "
                                "'t', 't', 't', 't', 1, 1, 1.0, 0, 1, 44100, 16, 'elsewhere', 'x/' || i || '.flac', "
                                "'x', 0, 'FLAC' FROM n");
    });
    const std::string folder = tree().root + "/Artist 0/Album 0";
    const std::string file = folder + "/0.flac";
    long stamp = 2000000000;
    for (auto _ : state) {
        state.PauseTiming();
        struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
        utimes(file.c_str(), times);
        stamp += 10;
        state.ResumeTiming();
        runPass(*sync, folder, false, true);
    }
    db->close();
}

// One stored value as SQLite typed it (1 integer, 2 real, 3 text, 4 blob, 5 null).
struct StoredValue {
    int type = 5;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

StoredValue readValue(const Platform::SqliteStatement& s, int column)
{
    StoredValue v;
    v.type = s.columnType(column);
    switch (v.type) {
    case 1: v.integer = s.columnInt64(column); break;
    case 2: v.real = s.columnDouble(column); break;
    case 3: v.bytes = s.columnText(column); break;
    case 4: v.bytes = s.columnBlob(column); break;
    default: break;
    }
    return v;
}

void bindValue(Platform::SqliteStatement& s, int index, const StoredValue& v)
{
    switch (v.type) {
    case 1: s.bindInt64(index, v.integer); break;
    case 2: s.bindDouble(index, v.real); break;
    case 3: s.bindText(index, v.bytes); break;
    case 4: s.bindBlob(index, v.bytes); break;
    default: s.bindNull(index); break;
    }
}

// The rows an import of the tree leaves, read back by type, table by table.
struct StoredTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<StoredValue>> rows;
    int column(const std::string& name) const
    {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name)
                return static_cast<int>(i);
        return -1;
    }
};

struct ImportedRows {
    StoredTable artists, albums, albumsArtists, tracks, tracksArtists;
};

const ImportedRows& importedRows()
{
    static ImportedRows rows = [] {
        ImportedRows made;
        const std::string path = (fs::temp_directory_path() / "cvl-sync-bench-source.db").string();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        auto db = newLibrary(path);
        auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
        runPass(*sync, tree().root, true, false);
        auto read = [&](StoredTable& table, const char* name, const char* order) {
            table.name = name;
            db->runSync([&] {
                Platform::SqliteStatement s(db->connection(), std::string("SELECT * FROM ") + name + " ORDER BY " + order);
                for (int i = 0; i < s.columnCount(); ++i)
                    table.columns.push_back(s.columnName(i));
                while (s.step()) {
                    std::vector<StoredValue> row;
                    for (int i = 0; i < s.columnCount(); ++i)
                        row.push_back(readValue(s, i));
                    table.rows.push_back(std::move(row));
                }
            });
        };
        read(made.artists, "artists", "artist_id");
        read(made.albums, "albums", "album_id");
        read(made.albumsArtists, "albums_artists", "rowid");
        read(made.tracks, "tracks", "track_id");
        read(made.tracksArtists, "tracks_artists", "rowid");
        db->close();
        return made;
    }();
    return rows;
}

// The floor under the import's database work: the rows an import of the tree leaves written
// again into a new library in transactions like the import's (1,000 tracks each, where the
// import commits every 1,000 scanned entries, folders included; every track in its own
// savepoint, the artists and albums a batch first needs written with it), from
// statements prepared once with values bound by type, on a file opened as the library opens
// it and the import's journal. No full-text rows, no album recomputation, no lookup: less than any import of the tree
// can cost, so beside the walk it shows how much of the import's budget the rows alone take.
void BM_WriteImportedRows(benchmark::State& state)
{
    const ImportedRows& rows = importedRows();
    const int trackAlbum = rows.tracks.column("album_id");
    const int trackId = rows.tracks.column("track_id");
    const int linkTrack = rows.tracksArtists.column("track_id");
    const int albumId = rows.albums.column("album_id");
    const int albumLinkAlbum = rows.albumsArtists.column("album_id");
    std::map<std::int64_t, std::size_t> albumRow;
    for (std::size_t i = 0; i < rows.albums.rows.size(); ++i)
        albumRow[rows.albums.rows[i][albumId].integer] = i;
    std::multimap<std::int64_t, std::size_t> trackLinks, albumLinks;
    for (std::size_t i = 0; i < rows.tracksArtists.rows.size(); ++i)
        trackLinks.emplace(rows.tracksArtists.rows[i][linkTrack].integer, i);
    for (std::size_t i = 0; i < rows.albumsArtists.rows.size(); ++i)
        albumLinks.emplace(rows.albumsArtists.rows[i][albumLinkAlbum].integer, i);

    for (auto _ : state) {
        state.PauseTiming();
        auto db = newLibrary(libraryPath());
        db->runSync([&] {
            // As during an import's batches, whose full-text rows are written apart.
            for (const char* trigger : {"tracks_fts_insert", "tracks_artists_fts_insert", "artists_fts_insert",
                                        "albums_fts_insert", "albums_artists_fts_insert"})
                db->connection().exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
            db->connection().exec("PRAGMA temp_store = MEMORY");
        });
        state.ResumeTiming();
        db->runSync([&] {
            Platform::SqliteConnection& c = db->connection();
            // In the journal the import writes with, its end (the log folded into the file)
            // counted too.
            Data::ImportJournal::begin(c);
            auto insertInto = [&](const StoredTable& table) {
                std::string sql = "INSERT INTO " + table.name + " (";
                std::string values;
                for (const auto& column : table.columns) {
                    sql += (values.empty() ? "" : ", ") + column;
                    values += values.empty() ? "?" : ", ?";
                }
                return Platform::SqliteStatement(c, sql + ") VALUES (" + values + ")",
                                                 Platform::SqliteStatement::Lifetime::Persistent);
            };
            auto artists = insertInto(rows.artists), albums = insertInto(rows.albums),
                 albumsArtists = insertInto(rows.albumsArtists), tracks = insertInto(rows.tracks),
                 tracksArtists = insertInto(rows.tracksArtists);
            Platform::SqliteStatement savepoint(c, "SAVEPOINT track_save", Platform::SqliteStatement::Lifetime::Persistent);
            Platform::SqliteStatement release(c, "RELEASE track_save", Platform::SqliteStatement::Lifetime::Persistent);
            auto write = [](Platform::SqliteStatement& s, const std::vector<StoredValue>& row) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    bindValue(s, static_cast<int>(i) + 1, row[i]);
                s.run();
                s.reset();
            };
            std::set<std::int64_t> written;
            constexpr std::size_t batch = 1000;
            for (std::size_t first = 0; first < rows.tracks.rows.size(); first += batch) {
                c.exec("BEGIN TRANSACTION");
                if (first == 0)
                    for (const auto& row : rows.artists.rows)
                        write(artists, row);
                const std::size_t end = std::min(rows.tracks.rows.size(), first + batch);
                for (std::size_t t = first; t < end; ++t) {
                    const auto& track = rows.tracks.rows[t];
                    const auto& album = track[trackAlbum];
                    if (album.type == 1 && written.insert(album.integer).second) {
                        write(albums, rows.albums.rows[albumRow.at(album.integer)]);
                        auto [from, to] = albumLinks.equal_range(album.integer);
                        for (auto it = from; it != to; ++it)
                            write(albumsArtists, rows.albumsArtists.rows[it->second]);
                    }
                    savepoint.run();
                    savepoint.reset();
                    write(tracks, track);
                    auto [from, to] = trackLinks.equal_range(track[trackId].integer);
                    for (auto it = from; it != to; ++it)
                        write(tracksArtists, rows.tracksArtists.rows[it->second]);
                    release.run();
                    release.reset();
                }
                c.exec("COMMIT TRANSACTION");
            }
            Data::ImportJournal::end(c);
        });
        state.PauseTiming();
        db->close();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FullImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WalkAndReadTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteImportedRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkAndStat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RescanRetagged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WatchedRetag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OneChangedFile)->Arg(0)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
