// SPDX-License-Identifier: GPL-3.0-or-later
// The UPnP renderer output against its peers, run by compare-gapless-serve.sh inside a network
// namespace with a veth "v0" (the UPnP stack is never started on the machine's own network):
// - BM_UpnpChunk: a fully loaded 100 MB play slot served as the renderer fetches it, an
//   "audio_" address through the UPnP library's web server, read by curl on the loopback
//   beside nginx serving the same bytes (BM_PeerFile in GaplessServeBench.cpp).
// - BM_MainQueueWhileRendererIsSlow: the main queue's heartbeat (a task due every 10 ms, how
//   late it ran) while two chained tracks play on the scripted renderer, which waits 200 ms
//   before every answer; with a volume change, a pause and a resume on the way. Also the
//   SOAP requests the renderer got per minute of playback (from its log).
// Each runs in a process of its own (the UPnP stack is one per process).

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "bench/renderers/ServedFetch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;

constexpr std::int64_t kChunkFrames = 25'000'000;  // 100 MB of 16-bit stereo

// A loaded slot registered as the playing address of a selected renderer that is never
// asked anything (its control address is empty): only the web server works.
struct UpnpChunkFixture {
    std::shared_ptr<Audio::OutputClient> client = std::make_shared<Audio::OutputClient>();
    std::shared_ptr<Renderers::UpnpRendererDevice> device;
    std::string url;
    std::string error;

    static UpnpChunkFixture& get()
    {
        static auto* fixture = new UpnpChunkFixture;
        return *fixture;
    }

    UpnpChunkFixture()
    {
        ServedBench::exitQuietlyAtEnd();
        try {
            Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
            device = std::make_shared<Renderers::UpnpRendererDevice>(client, Audio::SlotLoaderFactory{},
                                                                     Platform::makeLibUpnpStack());
            device->startControlPoint();
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        Audio::AudioDeviceDescription entry;
        entry.uid = "uuid:bench";
        device->setDevices({entry}, 0);
        device->formatMime = "audio/wav";
        Renderers::Testing::SlotSpec loaded;
        loaded.frames = kChunkFrames;
        loaded.track = 1;
        const auto loader = Renderers::Testing::fillSlot(*device, 0, loaded);
        device->playingSlot = 0;
        const std::int64_t id = device->nextUriId.load();
        if (device->startPlayback() != 0) {
            error = "the playing address was not registered";
            return;
        }
        url = device->chunkUrl(id, *loader);
    }
};

void BM_UpnpChunk(benchmark::State& state)
{
    auto& fixture = UpnpChunkFixture::get();
    if (!fixture.error.empty() || fixture.url.empty()) {
        state.SkipWithError(("no UPnP web server: " + fixture.error).c_str());
        return;
    }
    // The data after the WAVE header: the slot's bytes.
    ServedBench::runFetch(state, "-r 44-" + std::to_string(44 + kChunkFrames * 4 - 1) + " '" + fixture.url + "'");
}
BENCHMARK(BM_UpnpChunk)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The controller as far as the playback needs it: the slot that ended is unloaded, a stop ends
// the run.
class HeartbeatClient final : public Audio::OutputClient {
public:
    void onSlotFinished(int slot) override
    {
        if (auto d = device.lock())
            d->unloadSlot(slot);
    }
    void stop(int) override { stopped = true; }
    std::weak_ptr<Renderers::UpnpRendererDevice> device;
    bool stopped = false;
};

// The main loop as the program runs it: woken by the queue's driver when work arrives, else
// asleep until the next timer is due (the tests' runUntil looks every 2 ms instead, which
// would hide what the output costs the main thread).
class WokenPump final : public Dispatch::MainQueue::Driver {
public:
    void wakeUp() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_wake.notify_one();
    }
    bool runUntil(Dispatch::MainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto deadline = queue.now() + timeout;
        for (;;) {
            queue.runPending();
            if (done())
                return true;
            if (queue.now() >= deadline)
                return false;
            Dispatch::TimePoint until = deadline;
            Dispatch::TimePoint due;
            if (queue.nextDueTime(due))
                until = std::min(until, due);
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, until, [this] { return m_woken; });
            m_woken = false;
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};

std::size_t upnpActionLines(const std::string& path)
{
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("action ", 0) == 0)
            ++n;
    return n;
}

void BM_MainQueueWhileRendererIsSlow(benchmark::State& state)
{
    const char* udn = std::getenv("CVL_BENCH_RENDERER_UDN");
    const char* log = std::getenv("CVL_BENCH_RENDERER_LOG");
    if (!udn || !log) {
        state.SkipWithError("CVL_BENCH_RENDERER_UDN and CVL_BENCH_RENDERER_LOG are not set");
        return;
    }
    ServedBench::exitQuietlyAtEnd();
    auto& queue = Dispatch::MainQueue::instance();
    queue.bindToCurrentThread();
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    auto client = std::make_shared<HeartbeatClient>();
    std::shared_ptr<Renderers::UpnpRendererDevice> device;
    try {
        device = std::make_shared<Renderers::UpnpRendererDevice>(client, Audio::SlotLoaderFactory{}, Platform::makeLibUpnpStack());
        device->startControlPoint();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    client->device = device;
    const auto found = [&] {
        for (const auto& d : device->devicesCopy())
            if (d.uid == udn)
                return true;
        return false;
    };
    if (!queue.runUntil(found, std::chrono::seconds(30))) {
        state.SkipWithError("the scripted renderer was not found");
        return;
    }
    bool selected = false, ok = false;
    device->openDevice(udn, "", [&](bool success, const std::string&) {
        selected = true;
        ok = success;
    });
    int acquired = -1;
    if (queue.runUntil([&] { return selected; }, std::chrono::seconds(60)) && ok)
        device->acquireDevice([&](int code) { acquired = code; });
    if (!queue.runUntil([&] { return acquired >= 0; }, std::chrono::seconds(60)) || acquired != 0) {
        state.SkipWithError("the scripted renderer was not selected");
        return;
    }

    constexpr int kTrackSeconds = 6;
    std::vector<double> lateMs;
    double soapPerMinute = 0;
    // A task due every 10 ms: how late each one ran. It outlives the loop: the last one may
    // still be queued when the playback ends.
    bool beating = false;
    std::vector<double>* beats = &lateMs;
    std::function<void(Dispatch::TimePoint)> beat = [&](Dispatch::TimePoint due) {
        beats->push_back(std::chrono::duration<double, std::milli>(queue.now() - due).count());
        if (beating)
            queue.postAt(due + std::chrono::milliseconds(10), [&beat, next = due + std::chrono::milliseconds(10)] { beat(next); });
    };
    // The same heartbeat for 3 s with nothing playing: what the machine itself costs.
    std::vector<double> idleMs;
    beats = &idleMs;
    beating = true;
    const auto idleFirst = queue.now() + std::chrono::milliseconds(10);
    queue.postAt(idleFirst, [&beat, idleFirst] { beat(idleFirst); });
    WokenPump pump;
    queue.setDriver(&pump);
    pump.runUntil(queue, [] { return false; }, std::chrono::seconds(3));
    beating = false;
    pump.runUntil(queue, [] { return false; }, std::chrono::milliseconds(50));
    beats = &lateMs;
    for (auto _ : state) {
        client->stopped = false;
        for (int slot : {0, 1}) {
            Renderers::Testing::SlotSpec spec;
            spec.frames = 44100 * kTrackSeconds;
            spec.track = static_cast<std::uint32_t>(slot + 1);
            Renderers::Testing::fillSlot(*device, slot, spec);
        }
        beating = true;
        const auto first = queue.now() + std::chrono::milliseconds(10);
        queue.postAt(first, [&beat, first] { beat(first); });
        const std::size_t actionsBefore = upnpActionLines(log);
        const auto started = std::chrono::steady_clock::now();
        device->playingSlot = 0;
        device->startPlayback();
        device->prepareNextTrack(1);
        // What a listener does meanwhile.
        Dispatch::runOnMainAfter(std::chrono::seconds(2), [&] { device->setVolumeScalar(1, 0.4); });
        Dispatch::runOnMainAfter(std::chrono::seconds(3), [&] { device->setPaused(true); });
        Dispatch::runOnMainAfter(std::chrono::seconds(4), [&] { device->setPaused(false); });
        pump.runUntil(queue, [&] { return client->stopped; }, std::chrono::seconds(120));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        beating = false;
        soapPerMinute = static_cast<double>(upnpActionLines(log) - actionsBefore) / seconds * 60.0;
        state.SetIterationTime(seconds);
        if (!client->stopped)
            state.SkipWithError("the playback did not end");
    }
    device->stop();
    pump.runUntil(queue, [] { return false; }, std::chrono::seconds(1));
    queue.setDriver(nullptr);
    std::sort(lateMs.begin(), lateMs.end());
    std::sort(idleMs.begin(), idleMs.end());
    auto quantile = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    auto at = [&](double q) { return quantile(lateMs, q); };
    state.counters["idle_p99_ms"] = quantile(idleMs, 0.99);
    state.counters["beats"] = static_cast<double>(lateMs.size());
    state.counters["late_p50_ms"] = at(0.5);
    state.counters["late_p99_ms"] = at(0.99);
    state.counters["late_max_ms"] = at(1.0);
    state.counters["soap_per_min"] = soapPerMinute;
}
BENCHMARK(BM_MainQueueWhileRendererIsSlow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
