// Watched-folder scans on a generated tree of tagged FLAC files, each beside the bare work
// it cannot avoid: the full import beside a walk that reads the same tags with the same
// reader, the rescan of an unchanged tree beside a walk with one stat per file, and the
// pass after one changed file in libraries of growing size. CVL_SYNC_BENCH_FILES sets the
// tree's size (10,000 by default); the tree is made once, in a temporary folder.

#include <benchmark/benchmark.h>

#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tags/TrackFileInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace Corvelane;

struct Tree {
    std::string root;
    std::string deviceId;
    std::string mountPoint;
    int files = 0;
};

// Ten tracks per album folder, all copies of one tagged file (the tag reader's work does
// not depend on the values).
const Tree& tree()
{
    static Tree t = [] {
        Tree made;
        const char* count = std::getenv("CVL_SYNC_BENCH_FILES");
        made.files = count ? std::atoi(count) : 10000;
        const fs::path base = fs::temp_directory_path() / ("cvl-sync-bench-" + std::to_string(made.files));
        made.root = (base / "Music").string();
        const std::string seed = (base / "seed.flac").string();
        if (!fs::exists(base / "done")) {
            fs::remove_all(base);
            fs::create_directories(made.root);
            const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + seed + "' synth 0.2 sine 440 && metaflac "
                "--set-tag=TITLE=Track --set-tag=ARTIST=Artist --set-tag=ALBUM=Album --set-tag=GENRE=Jazz '" + seed + "'";
            if (std::system(make.c_str()) != 0)
                return made;
            for (int i = 0; i < made.files; ++i) {
                const fs::path folder = fs::path(made.root) / ("Artist " + std::to_string(i / 100))
                    / ("Album " + std::to_string(i / 10));
                fs::create_directories(folder);
                fs::copy_file(seed, folder / (std::to_string(i % 10) + ".flac"));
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

void BM_FullImport(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newLibrary(libraryPath());
        auto sync = Data::LocalLibraryMediaSync::create(db.get(), false);
        state.ResumeTiming();
        runPass(*sync, tree().root, true, false);
        state.PauseTiming();
        db->close();
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(tree().files, benchmark::Counter::kIsIterationInvariantRate);
}

// The bare work of an import: the same walk, and the same tags read into memory.
void BM_WalkAndReadTags(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t seen = 0;
        Data::PathSet folders;
        Data::collectFolderTree(tree().root, seen, folders, nullptr);
        std::vector<Tags::TrackFileInfo> read;
        for (const auto& folder : folders) {
            std::vector<Data::ListedEntry> entries;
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

BENCHMARK(BM_FullImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WalkAndReadTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkAndStat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneChangedFile)->Arg(0)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
