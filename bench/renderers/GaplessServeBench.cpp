// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded play slot served the way a Cast receiver reads it: through the UPnP library's web
// server, by curl on the loopback. The throughput and first-byte benchmarks read a fully
// loaded 100 MB slot with the serve-ahead limit lifted; nginx and Python's http.server serve
// the same bytes from a file beside it (their addresses come from compare-gapless-serve.sh).
// The HEAD benchmark asks for the file's head while twelve reads wait for data the engine has
// not loaded yet. The slow-connection benchmark reads the loaded slot with no other
// connection open and then beside 200 connections that each send one header line every two
// seconds and never finish their request, as a misbehaving peer on the network does. Run by compare-gapless-serve.sh inside a network namespace with a veth
// "v0": the UPnP stack is never started on the machine's own network.

#include "foundation/defaults/UserDefaults.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/cast/ChromecastSender.h"
#include "renderers/cast/ReceiverPins.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "bench/renderers/ServedFetch.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Corvelane;

constexpr std::int64_t kServedFrames = 25'000'000;  // 100 MB of 16-bit stereo

struct GaplessServeFixture {
    std::shared_ptr<Renderers::Testing::RecordingClient> client = std::make_shared<Renderers::Testing::RecordingClient>();
    std::shared_ptr<Renderers::UpnpRendererDevice> upnp;
    std::shared_ptr<Renderers::ChromecastSender> sender;
    std::string loadedUrl;
    std::string waitingUrl;
    std::string error;

    // Kept until the process ends: the UPnP stack's threads still run at exit.
    static GaplessServeFixture& get()
    {
        static auto* fixture = new GaplessServeFixture;
        return *fixture;
    }

    GaplessServeFixture()
    {
        ServedBench::exitQuietlyAtEnd();
        try {
            Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
            upnp = std::make_shared<Renderers::UpnpRendererDevice>(client, Audio::SlotLoaderFactory{},
                                                                   Platform::makeLibUpnpStack());
            upnp->startControlPoint();
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        sender = std::make_shared<Renderers::ChromecastSender>(client, Audio::SlotLoaderFactory{},
                                                               std::make_shared<Chromecast::ReceiverPins>());
        upnp->serverBaseUrl(sender);
        // Everything loaded may go out at once.
        sender->serveAheadSeconds = 1u << 24;
        Renderers::Testing::SlotSpec loaded;
        loaded.frames = kServedFrames;
        loaded.track = 1;
        Renderers::Testing::fillSlot(*sender, 0, loaded);
        sender->playingSlot.store(0);
        loadedUrl = sender->contentUrl(sender->claimTrack(0, 0).second);
        // One second loaded of a ten-minute track that is still loading.
        Renderers::Testing::SlotSpec waiting;
        waiting.frames = 44100 * 600;
        waiting.loadedFrames = 44100;
        waiting.loading = true;
        waiting.track = 2;
        Renderers::Testing::fillSlot(*sender, 1, waiting);
        waitingUrl = sender->contentUrl(sender->claimTrack(1, 0).second);
        if (const char* path = std::getenv("CVL_BENCH_SERVED_COPY")) {
            // The same bytes for the peers to serve.
            const Audio::TrackSlot& slot = sender->slotAt(0);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(slot.buffer), static_cast<std::streamsize>(kServedFrames * 4));
        }
    }
};

using ServedBench::curlFetch;
using ServedBench::CurlFigures;
using ServedBench::runFetch;

void BM_ServedSlot(benchmark::State& state)
{
    auto& fixture = GaplessServeFixture::get();
    if (!fixture.error.empty() || fixture.loadedUrl.empty()) {
        state.SkipWithError(("no UPnP web server: " + fixture.error).c_str());
        return;
    }
    // The data after the header: the slot's bytes.
    runFetch(state, "-r 44-" + std::to_string(44 + kServedFrames * 4 - 1) + " '" + fixture.loadedUrl + "'");
}
BENCHMARK(BM_ServedSlot)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerFile(benchmark::State& state, const char* variable)
{
    const char* url = std::getenv(variable);
    if (!url) {
        state.SkipWithError((std::string(variable) + " is not set").c_str());
        return;
    }
    runFetch(state, std::string("'") + url + "'");
}
BENCHMARK_CAPTURE(BM_PeerFile, nginx, "CVL_BENCH_NGINX_URL")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerFile, python, "CVL_BENCH_PYTHON_URL")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A HEAD while twelve reads (CVL_BENCH_WAITING_READS) wait at the end of what is loaded
// (as many as may wait do so until their bound; the others answer at once with nothing; every
// reader asks again at once).
void BM_HeadWhileReadsWait(benchmark::State& state)
{
    auto& fixture = GaplessServeFixture::get();
    if (!fixture.error.empty() || fixture.waitingUrl.empty()) {
        state.SkipWithError(("no UPnP web server: " + fixture.error).c_str());
        return;
    }
    std::atomic<bool> reading{true};
    std::vector<std::thread> readers;
    const std::string beyond = "-r " + std::to_string(44 + 44100 * 4) + "- --max-time 5 '" + fixture.waitingUrl + "'";
    const char* count = std::getenv("CVL_BENCH_WAITING_READS");
    const int waitingReads = count ? std::atoi(count) : 12;
    for (int i = 0; i < waitingReads; ++i)
        readers.emplace_back([&] {
            while (reading) curlFetch(beyond);
        });
    // Reads that have begun waiting: the first round is under way once twelve were sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A HEAD not answered within 5 s counts as failed, at 5 s.
    double worst = 0;
    int failed = 0;
    for (auto _ : state) {
        const CurlFigures f = curlFetch("-I --max-time 5 '" + fixture.loadedUrl + "'");
        if (!f.ok) ++failed;
        const double seconds = f.ok ? f.total : 5.0;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    reading = false;
    for (auto& t : readers) t.join();
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_HeadWhileReadsWait)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Connections to `host:port` that send a request line and then one header line every two
// seconds, never ending the head; closed when the object goes. They come from 50 loopback
// addresses other than the fetch's own (127.0.1.1 to 127.0.1.50), four to an address, as
// misbehaving peers beside the renderer would.
class SlowConnections {
public:
    SlowConnections(const std::string& host, int port, int count) : m_thread([=, this] { m_run(host, port, count); }) {}
    ~SlowConnections()
    {
        m_running = false;
        m_thread.join();
    }
    int open() const { return m_open.load(); }

private:
    void m_run(const std::string& host, int port, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        std::vector<int> sockets;
        for (int i = 0; i < count && m_running; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            sockaddr_in source{};
            source.sin_family = AF_INET;
            source.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | static_cast<std::uint32_t>(1 + i % 50));
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
                ::close(fd);
                continue;
            }
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                continue;
            }
            const std::string line = "GET /corvelane/slow" + std::to_string(i) + ".wav HTTP/1.1\r\n";
            if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0) sockets.push_back(fd);
            else ::close(fd);
        }
        m_open = static_cast<int>(sockets.size());
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            next += std::chrono::seconds(2);
            int open = 0;
            for (int& fd : sockets) {
                if (fd < 0) continue;
                static const char header[] = "X-Slow: 1\r\n";
                if (::send(fd, header, sizeof header - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
                    ::close(fd);
                    fd = -1;
                } else {
                    ++open;
                }
            }
            m_open = open;
            while (m_running && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (int fd : sockets)
            if (fd >= 0) ::close(fd);
    }

    std::atomic<bool> m_running{true};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

// The loaded slot read beside `state.range(0)` slow connections; a read not done within 30 s
// counts as 0 MB/s. "held" is how many of the slow connections the server still kept open.
void BM_ServedBesideSlowConnections(benchmark::State& state)
{
    auto& fixture = GaplessServeFixture::get();
    if (!fixture.error.empty() || fixture.loadedUrl.empty()) {
        state.SkipWithError(("no UPnP web server: " + fixture.error).c_str());
        return;
    }
    const std::string url = fixture.loadedUrl;
    const auto hostStart = url.find("://") + 3;
    const auto colon = url.find(':', hostStart);
    const std::string host = url.substr(hostStart, colon - hostStart);
    const int port = std::atoi(url.c_str() + colon + 1);
    SlowConnections slow(host, port, static_cast<int>(state.range(0)));
    // The slow heads are under way once their first lines went out.
    while (state.range(0) > 0 && slow.open() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string bytes = "-r 44-" + std::to_string(44 + kServedFrames * 4 - 1) + " --max-time 30 '" + url + "'";
    double speed = 0;
    int failed = 0;
    for (auto _ : state) {
        const CurlFigures f = curlFetch(bytes);
        if (!f.ok) ++failed;
        speed += f.ok ? f.speed : 0.0;
        state.SetIterationTime(f.ok ? f.total : 30.0);
    }
    state.counters["MBps"] = speed / static_cast<double>(state.iterations()) / 1e6;
    state.counters["failed"] = failed;
    state.counters["held"] = slow.open();
}
BENCHMARK(BM_ServedBesideSlowConnections)->Arg(0)->Arg(200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
