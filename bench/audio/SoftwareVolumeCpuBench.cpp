// SPDX-License-Identifier: GPL-3.0-or-later
// The usual output's CPU time for a stretch of 44.1 kHz 16-bit stereo played in real time into
// ALSA's `file` plugin (over the `null` device, writing to /dev/null), once as it comes and once
// through the software volume stage at half level, in one run. Both plays compute the same
// samples, so that work is in both figures. Counters: plain_cpu_s, volume_cpu_s and ratio =
// volume / plain for the whole plays, and the same for their steady part, from two seconds after
// the start (past the device's opening and the first loading) to the end: *_steady_cpu_s and
// steady_ratio. Length of each play: CVL_VOLUME_CPU_SECONDS (20 when unset).

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/HalIoProcOutput.h"
#include "bench/audio/PlaybackCpu.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/GeneratedLoader.h"
#include "tests/audio/output/TestPreferences.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace Corvelane::Audio;

constexpr std::uint32_t kRate = 44100;

using Corvelane::Bench::EndClient;
using Corvelane::Bench::processCpuSeconds;

// CPU seconds of one play of `frames` to the plugin: the whole of it, and its steady part from
// two seconds after the start (past the device's opening and the first loading) to its end;
// none when it did not play.
struct PlayCpu {
    double whole = -1;
    double steady = -1;
};

PlayCpu playCpuSeconds(std::int64_t frames, double seconds, bool softwareVolume)
{
    Testing::PreferencesScope prefs({{"VolumeControlType", softwareVolume ? 2.0 : 0.0}, {"MaxAudioBufferSize", 128}});
    auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
    auto client = std::make_shared<EndClient>();
    auto output = std::make_shared<HalIoProcOutput>(
        client,
        [frames](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
            return std::make_shared<Testing::GeneratedLoader>(1, frames, kRate, 16, false, device, channels);
        },
        hardware, [](const std::string&) { return std::nullopt; });
    output->setSleepForTesting([](std::chrono::milliseconds) {});
    const double before = processCpuSeconds();
    output->refreshDeviceList();
    const int status = Testing::openAndAcquire(*output, "alsa:cvl_ours");
    if (softwareVolume) output->setVolumeScalar(4, 0.5);
    bool played = status == 0 && output->loadFile(OutputTrackItem("bench"), 0, true) &&
                  (output->playSlot(0, [](bool) {}), output->start());
    double settled = before;
    if (played) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until && !client->finished.load()) {
            Corvelane::Dispatch::MainQueue::instance().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        settled = processCpuSeconds();
    }
    played = played && (!softwareVolume || output->softwareVolumeActive) && Corvelane::Bench::waitForTheEnd(*client, seconds);
    const double end = processCpuSeconds();
    output->shutdown(true);
    Corvelane::Dispatch::MainQueue::instance().clear();
    if (!played) return {};
    return {processCpuSeconds() - before, end - settled};
}

void softwareVolumeCpuBesidePlainPlayback(benchmark::State& state)
{
    const char* env = std::getenv("CVL_VOLUME_CPU_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 20.0;
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    char folder[] = "/tmp/cvl-volume-cpu-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string config = std::string(folder) + "/asound.conf";
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\npcm.cvl_ours {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n"
               " format \"raw\"\n}\n";
    }
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    PlayCpu plain, volume;
    for (auto _ : state) {
        plain = playCpuSeconds(frames, seconds, false);
        volume = playCpuSeconds(frames, seconds, true);
        if (plain.whole <= 0 || volume.whole <= 0) {
            state.SkipWithError("the output did not play to the file plugin (with its software volume)");
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["seconds"] = seconds;
    state.counters["plain_cpu_s"] = plain.whole;
    state.counters["volume_cpu_s"] = volume.whole;
    state.counters["ratio"] = plain.whole > 0 ? volume.whole / plain.whole : 0;
    state.counters["plain_steady_cpu_s"] = plain.steady;
    state.counters["volume_steady_cpu_s"] = volume.steady;
    state.counters["steady_ratio"] = plain.steady > 0 ? volume.steady / plain.steady : 0;
}

BENCHMARK(softwareVolumeCpuBesidePlainPlayback)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
