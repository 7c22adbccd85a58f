// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed audio settings rows beside the remote audio page of the same settings: a
// whole evaluation of the row table against writing the page a GET /settings/audio answers
// (target: at most 1.0 of its time); a volume-only re-evaluation against a whole one
// (target: at most 0.2); and the load display's cost: cpu time per minute of samples at the
// real period, and samples after the display closed (target: none). GET /settings/audio and
// its device step as remote clients fetch them, each measured by wrk beside GET /version of
// the same server in the same run (target: at least 0.5 of /version's requests per second).

#include "audio/output/AudioDeviceDescription.h"
#include "bench/remote/BenchRemoteServer.h"
#include "bench/remote/WrkBesideVersion.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioSettingsRows.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

using namespace Corvelane;
using BenchClock = std::chrono::steady_clock;

class BenchAudioEngine final : public Settings::AudioSettingsEngine {
public:
    std::optional<Audio::AudioDeviceDescription> selectedDevice() const override { return device; }
    bool deviceStarted() const override { return false; }
    bool changeSelectedDevice(const std::function<void(Audio::AudioDeviceSettings&)>&) override { return false; }
    void selectPreferredDevice(std::function<void()> done) override { done(); }
    bool volumeControlAvailable() const override { return true; }
    std::uint32_t volumeControlType(int) const override { return 0; }
    void setVolumeControlEnabled(bool, bool) override {}
    void setVolumeStep(double) override {}
    Audio::AudioDeviceDescription device;
};

std::shared_ptr<Settings::AudioSettingsPresenter> benchAudioSettings(const std::string& procRoot,
                                                                     std::chrono::milliseconds period)
{
    auto engine = std::make_shared<BenchAudioEngine>();
    engine->device.uid = "local/usb/vid=1,pid=2";
    engine->device.name = "Stereo DAC";
    engine->device.sampleRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    Settings::AudioSettingsPresenter::Links links;
    links.engine = engine;
    links.physicalMemory = [] { return std::uint64_t{8192}; };
    links.loadMonitor.procRoot = procRoot;
    links.loadMonitor.period = period;
    return Settings::AudioSettingsPresenter::create(std::move(links));
}

double benchSeconds(BenchClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_AudioSettingsRowsBesideThePage(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto settings = benchAudioSettings("/proc", std::chrono::milliseconds(500));
    const auto context = Settings::audioRowsContext(*settings, nullptr);
    std::vector<Settings::AudioRowState> states(Settings::audioSettingsRows().size());
    BenchClock::duration rows{}, volume{}, page{};
    for (auto _ : state) {
        auto start = BenchClock::now();
        benchmark::DoNotOptimize(Settings::evaluateAudioSettingsRows(context));
        rows += BenchClock::now() - start;
        start = BenchClock::now();
        benchmark::DoNotOptimize(Settings::evaluateAudioSettingsRows(context, Settings::AudioRowGroup::volume, states));
        volume += BenchClock::now() - start;
        start = BenchClock::now();
        // What the route writes for the overview and the device step of this device.
        benchmark::DoNotOptimize(settings->buildAudioPageJson(std::nullopt));
        benchmark::DoNotOptimize(settings->buildAudioPageJson(6));
        page += BenchClock::now() - start;
    }
    state.counters["rows_over_page"] = benchSeconds(rows) / benchSeconds(page);
    state.counters["volume_over_full"] = benchSeconds(volume) / benchSeconds(rows);
}
BENCHMARK(BM_AudioSettingsRowsBesideThePage);

void BM_AudioLoadDisplayCost(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto folder = std::filesystem::temp_directory_path() / "cvl-bench-audio-load";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "stat") << "cpu  10 0 10 80 0 0 0 0 0 0\n";
    std::ofstream(folder / "meminfo") << "MemTotal: 1000 kB\nMemFree: 100 kB\nActive: 300 kB\nInactive: 200 kB\n";
    // Sampled fast to count many samples; the cost per sample is scaled to the real period.
    const auto settings = benchAudioSettings(folder.string(), std::chrono::milliseconds(1));
    double perMinute = 0;
    std::size_t afterClose = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> samples{0};
        const std::clock_t cpuStart = std::clock();
        settings->loadMonitor().setLoadMonitorCallback(true, [&samples](double, double) { ++samples; });
        Dispatch::MainQueue::instance().runUntil([&] { return samples.load() >= 200; }, std::chrono::seconds(60));
        settings->loadMonitor().setLoadMonitorCallback(false, [](double, double) {});
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const std::size_t taken = samples.load();
        // 120 samples a minute at 500 ms.
        perMinute = taken ? cpu / static_cast<double>(taken) * 120.0 : 0;
        Dispatch::MainQueue::instance().runPending();
        const std::size_t closed = samples.load();
        Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(50));
        afterClose = samples.load() - closed;
    }
    state.counters["cpu_seconds_per_minute"] = perMinute;
    state.counters["samples_after_close"] = static_cast<double>(afterClose);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AudioLoadDisplayCost)->Iterations(1)->Unit(benchmark::kMillisecond);

// The overview and the device input step of a stereo DAC, from the settings' own routes.
void BM_SettingsAudioPages(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Util::registerUserDefaults();
    const auto folder = std::filesystem::temp_directory_path() / "cvl-bench-audio-pages";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto settings = benchAudioSettings("/proc", std::chrono::milliseconds(500));
    Remote::RemoteHost host;
    host.settingsPresenter = [settings](Remote::SettingsPresenterKind kind) -> std::shared_ptr<Remote::SettingsPresenter> {
        return kind == Remote::SettingsPresenterKind::Audio ? settings : nullptr;
    };
    host.audioSettingsPages = [settings]() -> std::shared_ptr<Remote::RemoteAudioSettingsPages> { return settings; };
    const auto server = Bench::startBenchRemoteServer(std::move(host), "bench-audio-pages", (folder / "secrets.json").string());
    for (auto _ : state) {
        Bench::measureBesideVersion(state, server.base, server.token, "/settings/audio");
        const double overview = state.counters["ratio"];
        Bench::measureBesideVersion(state, server.base, server.token, "/settings/audio/dacInput");
        state.counters["overview_ratio"] = overview;
        state.counters["device_step_ratio"] = state.counters["ratio"];
    }
    state.counters["overview_bytes"] = static_cast<double>(settings->buildAudioPageJson(std::nullopt).second.size());
    state.counters["device_step_bytes"] = static_cast<double>(settings->buildAudioPageJson(6).second.size());
    server.control->stopServer();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SettingsAudioPages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
