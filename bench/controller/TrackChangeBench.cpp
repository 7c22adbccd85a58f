// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's stall at a gapless track change in a 100,000-track library: the slot's
// end, the play accounting, the history row and the request for the next track, run by the
// player over the real output engine on the in-process device. Beside it, the SQL statements
// that one change ran, replayed straight through SQLite on the same connection. Each change
// gives one sample of each side; p50 and p99 are reported, and the stall with 10,000 queued
// tracks beside the one with 100,000.

#include "audio/output/HalIoProcOutput.h"
#include "audio/output/TestAudioHardware.h"
#include "bench/library/LibraryBench.h"
#include "controller/app/UndoStack.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/volumes/Bookmark.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/audio/output/GeneratedLoader.h"
#include "tests/audio/output/TestDeviceDescription.h"
#include "tests/audio/output/TestPreferences.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>

using namespace Corvelane;

namespace {

constexpr int kLibraryTracks = 100000;
constexpr int kChanges = 400;
constexpr int kWarmUp = 20;
// 50 ms tracks: a change every few device cycles.
constexpr std::int64_t kTrackFrames = 2205;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The statements the database ran while `active` was set, with their values written in.
struct SqlCapture {
    std::mutex mutex;
    bool active = false;
    std::vector<std::string> statements;

    static int trace(unsigned, void* context, void* statement, void* text)
    {
        auto& self = *static_cast<SqlCapture*>(context);
        std::lock_guard lock(self.mutex);
        // A comment stands for a trigger's program, which its statement runs again anyway.
        if (!self.active || std::string_view(static_cast<const char*>(text)).starts_with("--"))
            return 0;
        if (char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            self.statements.emplace_back(text);
            sqlite3_free(text);
        }
        return 0;
    }
    void start()
    {
        std::lock_guard lock(mutex);
        statements.clear();
        active = true;
    }
    std::vector<std::string> stop()
    {
        std::lock_guard lock(mutex);
        active = false;
        return std::move(statements);
    }
};

struct Library {
    std::string path = (std::filesystem::temp_directory_path() / "corvelane-bench-track-change.cvldb").string();
    std::string audioFile = (std::filesystem::temp_directory_path() / "corvelane-bench-track-change.flac").string();
    std::unique_ptr<Data::LibraryDatabase> db;

    Library()
    {
        std::ofstream(audioFile) << "audio";
        db = Bench::newBenchLibrary(path);
        const Util::BookmarkData bookmark = Util::bookmarkForPath(audioFile);
        db->runSync([&] {
            auto& connection = db->connection();
            connection.exec("BEGIN");
            connection.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kLibraryTracks) +
                ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, "
                "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT 'Song ' || i, "
                "'Song ' || i, 'Song ' || i, X'01', 2205, 2205, 0.05, 0, 1411, 44100, 16, 'dev', "
                "'music/' || i || '.flac', 'music', 0, 'flac' FROM n");
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(connection.handle(), "UPDATE tracks SET location_bookmark = ?", -1, &statement, nullptr);
            sqlite3_bind_blob(statement, 1, bookmark.data(), static_cast<int>(bookmark.size()), SQLITE_TRANSIENT);
            sqlite3_step(statement);
            sqlite3_finalize(statement);
            connection.exec("COMMIT");
        });
    }
    ~Library()
    {
        db->close();
        db.reset();
        std::filesystem::remove(path);
        std::filesystem::remove(audioFile);
    }
};

struct Samples {
    std::vector<double> ours, raw;
};

// Plays `queued` library tracks gaplessly and times kChanges track changes.
Samples timeTrackChanges(Library& library, std::size_t queued)
{
    Audio::Testing::PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
    Util::registerUserDefaults();
    auto& main = Dispatch::MainQueue::instance();
    main.bindToCurrentThread();

    Controller::UndoStack undo;
    auto queue = Controller::LocalPlayQueue::create(library.db.get(), &undo, nullptr);
    std::vector<Data::Track> tracks;
    tracks.reserve(queued);
    for (std::size_t i = 0; i < queued; ++i)
        tracks.push_back(Data::Track::loadById(library.db.get(), static_cast<std::int64_t>(i + 1), false));
    queue->setTracks(std::move(tracks), 0, false, std::nullopt);
    queue->active = true;
    while (main.runPending() > 0) {
    }

    auto hardware = std::make_shared<Audio::TestAudioHardware>();
    const std::uint32_t device = hardware->addDevice(Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100}, true, "bench"));
    hardware->device(device).record = false;
    std::uint32_t nextLoader = 1;
    auto controller = Controller::PlaybackController::create(
        {}, queue, [&](std::weak_ptr<Audio::OutputClient> client) {
            auto output = std::make_shared<Audio::HalIoProcOutput>(
                std::move(client),
                [&](const Audio::OutputTrackItem&, std::uint32_t channels, const Audio::AudioDeviceDescription& d) {
                    return std::make_shared<Audio::Testing::GeneratedLoader>(nextLoader++, kTrackFrames, 44100, 24,
                                                                              false, d, channels);
                },
                hardware, [](const std::string&) { return std::nullopt; });
            output->setSleepForTesting([](std::chrono::milliseconds) {});
            return output;
        });
    bool opened = false;
    controller->startAudioSystem([&](bool ok) { opened = ok; });
    main.runUntil([&] { return opened; }, std::chrono::seconds(20));
    controller->play();
    main.runUntil([&] { return controller->playbackState() == 1; }, std::chrono::seconds(20));

    SqlCapture capture;
    sqlite3* handle = library.db->connection().handle();
    library.db->runSync([&] { sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &SqlCapture::trace, &capture); });

    Samples samples;
    int changes = 0;
    // One batch of main-queue jobs, timed, with the statements it ran; the batch in which the
    // playing track moved on is the change's stall.
    auto batch = [&] {
        const std::size_t before = queue->playingIndex.load();
        capture.start();
        const auto start = Bench::Clock::now();
        const std::size_t jobs = main.runPending();
        const double stall = Bench::secondsSince(start);
        std::vector<std::string> statements = capture.stop();
        if (queue->playingIndex.load() == before)
            return jobs;
        // The same statements straight through SQLite, on the same connection while its
        // thread is idle.
        const auto rawStart = Bench::Clock::now();
        library.db->runSync([&] {
            for (const std::string& sql : statements) {
                sqlite3_stmt* statement = nullptr;
                if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
                    while (sqlite3_step(statement) == SQLITE_ROW) {
                    }
                sqlite3_finalize(statement);
            }
        });
        const double raw = Bench::secondsSince(rawStart);
        if (changes++ >= kWarmUp) {
            samples.ours.push_back(stall);
            samples.raw.push_back(raw);
        }
        return jobs;
    };
    // A track is a few cycles long: a run that stops moving on ends the measurement.
    for (int cycles = 0, last = 0; changes < kChanges + kWarmUp && controller->playbackState() == 1; ++cycles) {
        if (changes != last)
            last = changes, cycles = 0;
        if (cycles > 5000)
            break;
        hardware->runCycles(device, 1);
        // Until a few short waits bring no more work (answers come from worker threads); the
        // waits are not timed.
        for (int idle = 0; idle < 3;) {
            if (batch() > 0) {
                idle = 0;
                continue;
            }
            ++idle;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    library.db->runSync([&] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    controller->shutdown();
    controller.reset();
    main.clear();
    return samples;
}

void report(benchmark::State& state, const std::string& prefix, const std::vector<double>& values)
{
    state.counters[prefix + "_p50_ms"] = percentile(values, 0.5) * 1000;
    state.counters[prefix + "_p99_ms"] = percentile(values, 0.99) * 1000;
}

void BM_TrackChangeStall(benchmark::State& state)
{
    Library library;
    for (auto _ : state) {
        const Samples large = timeTrackChanges(library, kLibraryTracks);
        const Samples small = timeTrackChanges(library, 10000);
        report(state, "ours", large.ours);
        report(state, "sqlite", large.raw);
        report(state, "ours_10k", small.ours);
        state.counters["changes"] = static_cast<double>(large.ours.size());
        state.counters["ratio_p50"] = percentile(large.ours, 0.5) / std::max(percentile(large.raw, 0.5), 1e-9);
        state.counters["ratio_p99"] = percentile(large.ours, 0.99) / std::max(percentile(large.raw, 0.99), 1e-9);
        state.counters["ratio_100k_10k_p50"] =
            percentile(large.ours, 0.5) / std::max(percentile(small.ours, 0.5), 1e-9);
    }
}
BENCHMARK(BM_TrackChangeStall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
