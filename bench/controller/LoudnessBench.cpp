// SPDX-License-Identifier: GPL-3.0-or-later
// The loudness tasks' benchmarks.
// - BM_AlbumReplayGain: the measurement of an album as the album task does it (one thread,
//   one analyzer per file, one shared buffer, then the joint album values) over the FLAC
//   files of CVL_REPLAYGAIN_DIR; compare-replaygain.sh runs loudgain -a on the same files.
// - BM_BatchQueueMainThreadStall: the batch queue over a library of 1,000 short tracks (100
//   albums of 10, tags and rows written) while the main thread runs a 1 ms probe; the
//   counters give the probe's delay past its due time (p50, p99, max) in milliseconds.

#include "bench/library/LibraryBench.h"
#include "controller/analysis/BatchAnalysisQueue.h"
#include "controller/analysis/DynamicsAnalyzer.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"

#include "platform/sqlite/SqliteConnection.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;

std::vector<std::string> replayGainFiles()
{
    std::vector<std::string> files;
    const char* folder = std::getenv("CVL_REPLAYGAIN_DIR");
    if (!folder) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".flac") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void BM_AlbumReplayGain(benchmark::State& state)
{
    const auto files = replayGainFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_REPLAYGAIN_DIR names no folder of FLAC files");
        return;
    }
    float* buffer = nullptr;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<Audio::DynamicsAnalyzer> analyzers;
        for (const auto& file : files) {
            Audio::DynamicsAnalyzer analyzer(2, 44100, buffer, bytes);
            if (!analyzer.analyzeFile(file, nullptr, nullptr)) {
                state.SkipWithError(("cannot measure " + file).c_str());
                std::free(buffer);
                return;
            }
            benchmark::DoNotOptimize(analyzer.trackResult(1, file));
            analyzers.push_back(std::move(analyzer));
        }
        benchmark::DoNotOptimize(Audio::DynamicsAnalyzer::albumValues(analyzers));
    }
    std::free(buffer);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}
BENCHMARK(BM_AlbumReplayGain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class StallActivities final : public Audio::BackgroundActivities {
public:
    std::int64_t open(int, const std::string&, std::shared_ptr<xplatform::Semaphore>, double) override { return 0; }
    void close(std::int64_t) override { closed = true; }
    bool setDone(std::int64_t, double, std::string&, double&) override { return false; }
    void setWindowProgress(double) override {}
    void sendBackgroundTaskProgress(const std::string&, double, bool) override {}
    bool closed = false;
};

void BM_BatchQueueMainThreadStall(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto dir = std::filesystem::temp_directory_path() / ("cvl-batch-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "source.flac").string();
    const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + source + "' synth 3 pinknoise pinknoise vol 0.3";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox failed");
        return;
    }
    auto db = Bench::newBenchLibrary((dir / "library.sqlite").string());
    std::vector<std::int64_t> albumIds;
    for (int album = 0; album < 100; ++album) {
        for (int track = 0; track < 10; ++track) {
            const auto path = dir / ("a" + std::to_string(album) + "t" + std::to_string(track) + ".flac");
            std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
            Data::TrackSourceInfo info;
            info.location = "file://" + path.string();
            info.title = path.stem().string();
            info.album = Data::AlbumTitle{"Album " + std::to_string(album), {}};
            info.albumArtists = {{"Band", {}}};
            Data::Track row = Data::Track::createFileTrack(info);
            row.save(db.get());
        }
    }
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("UPDATE tracks SET source = 0; UPDATE albums SET source = 0");
        return true;
    });
    albumIds = db->runSync([&] {
        std::vector<std::int64_t> ids;
        auto s = db->connection().cachedStatement("SELECT album_id FROM albums ORDER BY album_id");
        while (s->step()) ids.push_back(s->columnInt64(0));
        return ids;
    });

    using Clock = std::chrono::steady_clock;
    // The probe: another thread posts a stamped task to the main queue every millisecond; how
    // long each waits before it runs is the main thread's stall. Runs until `done` holds.
    const auto probeWhile = [](const std::function<bool()>& done, std::vector<double>& into) {
        std::atomic<bool> quit{false};
        std::thread poster([&] {
            while (!quit.load()) {
                const auto posted = Clock::now();
                Dispatch::runOnMain([&into, posted] {
                    into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(30));
        quit.store(true);
        poster.join();
        Dispatch::MainQueue::instance().runPending();
    };
    const auto quantile = [](std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::size_t(q * double(values.size() - 1))];
    };
    // The same probe for two seconds with nothing running: the machine's floor.
    std::vector<double> idle;
    const auto idleEnd = Clock::now() + std::chrono::seconds(2);
    probeWhile([&] { return Clock::now() >= idleEnd; }, idle);

    std::vector<double> delays;
    for (auto _ : state) {
        auto activities = std::make_shared<StallActivities>();
        auto queue = Audio::BatchAnalysisQueue::create(db.get(), activities);
        queue->start(albumIds);
        probeWhile([&] { return activities->closed; }, delays);
    }
    state.counters["stall_p50_ms"] = quantile(delays, 0.50);
    state.counters["stall_p99_ms"] = quantile(delays, 0.99);
    state.counters["stall_max_ms"] = quantile(delays, 1.0);
    state.counters["idle_p50_ms"] = quantile(idle, 0.50);
    state.counters["idle_p99_ms"] = quantile(idle, 0.99);
    state.counters["probes"] = double(delays.size());
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BatchQueueMainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
