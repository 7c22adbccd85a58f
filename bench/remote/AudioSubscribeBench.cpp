// SPDX-License-Identifier: GPL-3.0-or-later
// POST /settings/audio/subscribe at the full level with 50 renderers found on the network,
// measured by wrk beside GET /version of the same server in the same run (target: at least
// 0.3 of /version's requests per second). Each request builds event D on the main queue from
// the outputs' lists, which here is a scripted audio system holding one local device and 50
// renderers; this program pumps the main queue while wrk runs.

#include "bench/remote/BenchRemoteServer.h"
#include "bench/remote/WrkBesideVersion.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/settings/RemoteAudioSystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

// The outputs as the playback side would list them after a search that found 50 renderers.
class ScriptedAudioSystem final : public Remote::RemoteAudioSystem {
public:
    ScriptedAudioSystem()
    {
        auto& local = m_devices.selected;
        local.kind = 0;
        local.uid = "alsa:Dac:0";
        local.modelUid = "USB DAC:20B1:3008";
        local.name = "USB DAC";
        local.pcmRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
        m_devices.known.push_back(local);
        for (int n = 0; n < 50; ++n) {
            Remote::RemoteAudioDevice renderer;
            renderer.kind = 1;
            renderer.uid = "uuid:22222222-3333-4444-5555-" + std::to_string(100000000000 + n);
            renderer.modelUid = "Streamer model " + std::to_string(n % 5);
            renderer.name = "Living room streamer " + std::to_string(n);
            renderer.upnpAddress = "http://127.0.0.2:" + std::to_string(49152 + n) + "/description.xml";
            renderer.pcmRates = {44100, 48000, 88200, 96000, 176400, 192000};
            m_devices.known.push_back(std::move(renderer));
        }
    }
    Remote::RemoteAudioDevices devices() const override { return m_devices; }
    bool settingsLocked() const override { return false; }
    void selectAudioDevice(std::function<void()> done) override { Dispatch::runOnMain(std::move(done)); }
    bool chooseDevice(int, const std::string&, const std::string&, const std::string&, std::function<void()>) override
    {
        return false;
    }
    void startUpnp() override {}
    void rescanRenderers() override {}
    void updateSelectedDevice(const std::function<void(Remote::RemoteDeviceSettings&)>&) override {}
    void audioSystemChanged() override {}

private:
    Remote::RemoteAudioDevices m_devices;
};

void BM_AudioSubscribeWithFiftyRenderers(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto audio = std::make_shared<ScriptedAudioSystem>();
    Remote::RemoteHost host;
    host.audioSystem = [audio]() -> std::shared_ptr<Remote::RemoteAudioSystem> { return audio; };
    host.networkInterfaces = [] {
        return std::vector<Remote::NetworkInterface>{{"v0", "Ethernet"}, {"v1", "Wi-Fi"}};
    };
    auto server = Bench::startBenchRemoteServer(std::move(host), "bench-audio-subscribe");
    const fs::path script = fs::temp_directory_path() / "cvl-bench-audio-subscribe.lua";
    std::ofstream(script) << "wrk.method = \"POST\"\n"
                             "wrk.body = \"level=2\"\n"
                             "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
    for (auto _ : state)
        Bench::measureBesideVersion(state, server.base, server.token, "/settings/audio/subscribe", script.string());
    server.control->stopServer();
    fs::remove(script);
}

}  // namespace

BENCHMARK(BM_AudioSubscribeWithFiftyRenderers)->Iterations(1)->Unit(benchmark::kSecond);
