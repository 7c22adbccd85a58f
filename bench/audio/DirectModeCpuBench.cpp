// SPDX-License-Identifier: GPL-3.0-or-later
// Direct Mode's CPU time for a stretch of 192 kHz 32-bit stereo played into ALSA's `file`
// plugin (over the `null` device), beside `aplay -M` writing the same samples to the same kind
// of plugin, in one run. The test loader computes its samples, which aplay reads from a file
// instead: that work is timed on its own in the same run and taken off. Counters: ours_cpu_s
// (the process while playing, less generating), generate_cpu_s, aplay_cpu_s (the child's own
// time) and ratio = ours / aplay. Length: CVL_DIRECT_CPU_SECONDS (60 when unset).

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/DirectModeOutput.h"
#include "bench/audio/PlaybackCpu.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/GeneratedLoader.h"
#include "tests/audio/output/TestPreferences.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace Corvelane::Audio;

constexpr std::uint32_t kRate = 192000;

using Corvelane::Bench::cpuSeconds;
using Corvelane::Bench::EndClient;
using Corvelane::Bench::processCpuSeconds;

void writeLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The samples the engine plays, as a WAV file for aplay, written a second at a time.
void writeWav(const std::string& path, std::int64_t frames)
{
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 8);
    out.write("RIFF", 4);
    writeLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    writeLe(out, 16, 4);
    writeLe(out, 1, 2);
    writeLe(out, 2, 2);
    writeLe(out, kRate, 4);
    writeLe(out, kRate * 8, 4);
    writeLe(out, 8, 2);
    writeLe(out, 32, 2);
    out.write("data", 4);
    writeLe(out, dataBytes, 4);
    const auto format = StreamFormat::makePcm(kRate, 2, 32, 32, false, 0);
    for (std::int64_t first = 0; first < frames; first += kRate) {
        const auto count = std::min<std::int64_t>(kRate, frames - first);
        const auto bytes = Testing::patternBytes(1, first, count, format);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// CPU seconds to compute the samples of `frames`, as the loader does.
double generatingCpuSeconds(std::int64_t frames)
{
    const auto format = StreamFormat::makePcm(kRate, 2, 32, 32, false, 0);
    const double before = processCpuSeconds();
    for (std::int64_t first = 0; first < frames; first += kRate) {
        auto bytes = Testing::patternBytes(1, first, std::min<std::int64_t>(kRate, frames - first), format);
        benchmark::DoNotOptimize(bytes.data());
    }
    return processCpuSeconds() - before;
}

// aplay's own CPU seconds (the child's rusage), or -1 when it failed.
double aplayCpuSeconds(const std::string& config, const std::string& wav)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        execlp("aplay", "aplay", "-q", "-M", "-D", "cvl_peer", wav.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(u);
}

void directModeCpuBesideAplay(benchmark::State& state)
{
    const char* env = std::getenv("CVL_DIRECT_CPU_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 60.0;
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    char folder[] = "/tmp/cvl-direct-cpu-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string config = std::string(folder) + "/asound.conf";
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\n";
        for (const char* name : {"cvl_ours", "cvl_peer"})
            out << "pcm." << name << " {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n format \"raw\"\n}\n";
    }
    const std::string wav = std::string(folder) + "/in.wav";
    writeWav(wav, frames);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();

    double ours = 0, peer = 0, generating = 0;
    for (auto _ : state) {
        Testing::PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
        auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
        auto client = std::make_shared<EndClient>();
        auto output = std::make_shared<DirectModeOutput>(
            client,
            [frames](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
                return std::make_shared<Testing::GeneratedLoader>(1, frames, kRate, 32, false, device, channels);
            },
            hardware, [](const std::string&) { return std::nullopt; });
        const double before = processCpuSeconds();
        output->refreshDeviceList();
        const int status = Testing::openAndAcquire(*output, "alsa:cvl_ours");
        bool played = status == 0 && output->loadFile(OutputTrackItem("bench"), 0, true) &&
                      (output->playSlot(0, [](bool) {}), output->start());
        played = played && Corvelane::Bench::waitForTheEnd(*client, seconds);
        output->shutdown(true);
        Corvelane::Dispatch::MainQueue::instance().clear();
        ours = processCpuSeconds() - before;
        if (!played) {
            state.SkipWithError("Direct Mode did not play to the file plugin");
            break;
        }
        generating = generatingCpuSeconds(frames);
        ours = std::max(0.0, ours - generating);
        peer = aplayCpuSeconds(config, wav);
        if (peer <= 0) {
            state.SkipWithError("aplay -M failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["seconds"] = seconds;
    state.counters["ours_cpu_s"] = ours;
    state.counters["generate_cpu_s"] = generating;
    state.counters["aplay_cpu_s"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

BENCHMARK(directModeCpuBesideAplay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
