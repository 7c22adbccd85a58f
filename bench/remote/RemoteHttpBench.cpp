// SPDX-License-Identifier: GPL-3.0-or-later
// Requests per second and p99 latency of the remote server on loopback with keep-alive,
// measured by wrk (-t2 -c50, 3 s; CVL_BENCH_WRK_SECONDS changes the length) against
// /version, /startup/phase and a token route, beside a bare Beast server that sends the
// same 32-byte body without routing, in the same run. "ratio" is our requests per second
// over the bare server's (target: 0.8 or more), the two measured in turns (see
// measurePaired) so that a busy machine's drift falls on both sides.

#include "platform/process/BuildPaths.h"
#include "bench/remote/WrkBesideVersion.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"

#include <benchmark/benchmark.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

const std::string kBody = "{\"Major\":4,\"Minor\":1,\"BugFix\":0}";

// The reference: accept, read a request, answer the fixed body, keep the connection.
class BareServer {
public:
    BareServer() : m_acceptor(m_ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
    {
        accept();
        for (int i = 0; i < 2; ++i) m_threads.emplace_back([this] { m_ioc.run(); });
    }
    ~BareServer()
    {
        m_ioc.stop();
        for (auto& thread : m_threads) thread.join();
    }
    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(tcp::socket socket) : stream(std::move(socket)) {}
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        void read()
        {
            request = {};
            http::async_read(stream, buffer, request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return;
                self->response = http::response<http::string_body>(http::status::ok, self->request.version());
                self->response.set(http::field::content_type, "application/json");
                self->response.body() = kBody;
                self->response.keep_alive(self->request.keep_alive());
                self->response.prepare_payload();
                http::async_write(self->stream, self->response, [self](beast::error_code ec, std::size_t) {
                    if (!ec) self->read();
                });
            });
        }
    };
    void accept()
    {
        m_acceptor.async_accept(net::make_strand(m_ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) std::make_shared<Session>(std::move(socket))->read();
            if (m_acceptor.is_open()) accept();
        });
    }
    net::io_context m_ioc;
    tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
};

using Corvelane::Bench::runWrk;
using Corvelane::Bench::WrkResult;

double g_bareRequestsPerSecond = 0;

struct RemoteUnderTest {
    RemoteUnderTest()
    {
        const auto folder = std::filesystem::temp_directory_path() / "cvl-bench-remote";
        std::filesystem::create_directories(folder);
        Corvelane::Remote::RemoteHost host;
        host.secrets = std::make_shared<Corvelane::Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
        Corvelane::Remote::RemoteServerOptions options;
        options.address = "127.0.0.1";
        options.announce = false;
        control = Corvelane::Remote::NetworkRemoteControl::create(std::move(host), options);
        control->startServer();
        control->setStartupPhase(3);
        token = control->currentServer()->login("bench-device", false);
    }
    ~RemoteUnderTest() { control->stopServer(); }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(control->currentServer()->port()) + path;
    }
    std::shared_ptr<Corvelane::Remote::NetworkRemoteControl> control;
    std::string token;
};

void report(benchmark::State& state, const WrkResult& result, bool withRatio)
{
    state.counters["req_per_s"] = result.requestsPerSecond;
    state.counters["p99_ms"] = result.p99Milliseconds;
    if (withRatio && g_bareRequestsPerSecond > 0) {
        state.counters["bare_req_per_s"] = g_bareRequestsPerSecond;
        state.counters["ratio"] = result.requestsPerSecond / g_bareRequestsPerSecond;
    }
}


WrkResult runBare()
{
    BareServer server;
    const auto result = runWrk("http://127.0.0.1:" + std::to_string(server.port()) + "/version", "");
    g_bareRequestsPerSecond = result.requestsPerSecond;
    return result;
}

void BM_BareBeast(benchmark::State& state)
{
    for (auto _ : state) report(state, runBare(), false);
}

// Ours and the bare server in turns (three rounds unless CVL_BENCH_ROUNDS says otherwise),
// so a load that comes and goes on a shared machine weighs on both sides alike; the ratio
// is of the summed rates.
void measurePaired(benchmark::State& state, const std::string& url, const std::string& header)
{
    const char* text = std::getenv("CVL_BENCH_ROUNDS");
    const int rounds = std::max(1, text ? std::atoi(text) : 3);
    double bare = 0, ours = 0, worstP99 = 0;
    for (int i = 0; i < rounds; ++i) {
        bare += runBare().requestsPerSecond;
        const auto result = runWrk(url, header);
        ours += result.requestsPerSecond;
        worstP99 = std::max(worstP99, result.p99Milliseconds);
    }
    g_bareRequestsPerSecond = bare / rounds;
    report(state, {ours / rounds, worstP99}, true);
}

void BM_RemoteVersion(benchmark::State& state)
{
    RemoteUnderTest remote;
    for (auto _ : state) measurePaired(state, remote.url("/version"), "");
}

void BM_RemoteStartupPhase(benchmark::State& state)
{
    RemoteUnderTest remote;
    for (auto _ : state) measurePaired(state, remote.url("/startup/phase"), "");
}

// The template's token check over the route table; the route's own work is not built yet.
void BM_RemoteTokenRoute(benchmark::State& state)
{
    RemoteUnderTest remote;
    for (auto _ : state) measurePaired(state, remote.url("/search/pastqueries"), "X-App-Auth: " + remote.token);
}

void measureBesideVersion(benchmark::State& state, RemoteUnderTest& remote, const std::string& path)
{
    Corvelane::Bench::measureBesideVersion(state, remote.url(""), remote.token, path);
}

void BM_RemoteSettingsRoot(benchmark::State& state)
{
    RemoteUnderTest remote;
    for (auto _ : state) measureBesideVersion(state, remote, "/settings");
}

// Without a settings presenter the value is read as "0": the request frame, the identifier
// lookup and the main-queue hop are what is measured.
void BM_RemoteSettingsParameter(benchmark::State& state)
{
    RemoteUnderTest remote;
    for (auto _ : state) measureBesideVersion(state, remote, "/settings/parameter/audioSoxBandwidth");
}

}  // namespace

BENCHMARK(BM_RemoteSettingsRoot)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RemoteSettingsParameter)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BareBeast)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RemoteVersion)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RemoteStartupPhase)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RemoteTokenRoute)->Iterations(1)->Unit(benchmark::kSecond);

namespace {

// Latency from the send of one event until the last of N python3-websockets clients has it,
// with one more client connected that never reads (it must delay no one and stays held to
// its queue cap). Reports the median and the worst round in microseconds.
void BM_BroadcastToLastClient(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    const int rounds = 20;
    // A thousand sockets on each side.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
    setrlimit(RLIMIT_NOFILE, &limit);
    RemoteUnderTest remote;
    const auto server = remote.control->currentServer();
    const std::string command = "/usr/bin/python3 " + std::string(Corvelane::Platform::BuildPaths::sourceDir()) +
                                "/bench/remote/broadcast_clients.py ws://127.0.0.1:" + std::to_string(server->port()) +
                                "/playbackevents " + remote.token + " " + std::to_string(clients) + " " +
                                std::to_string(rounds) + " 2>&1";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("python3 did not start");
            return;
        }
        char line[256];
        std::string first;
        while (fgets(line, sizeof line, pipe)) {
            first = line;
            if (first.rfind("READY", 0) == 0) break;
        }
        if (first.rfind("READY", 0) != 0) {
            pclose(pipe);
            state.SkipWithError(("clients did not connect: " + first).c_str());
            return;
        }
        // A backlog for the stalled client first, so later rounds meet a full queue.
        server->sendInfoLine(std::string(256 * 1024, 'b'));
        for (int i = 0; i < rounds; ++i) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            server->sendInfoLine(std::to_string(now));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<double> latencies;
        while (fgets(line, sizeof line, pipe)) {
            const std::string text = line;
            if (text.rfind("DONE", 0) == 0) break;
            try {
                latencies.push_back(std::stod(text));
            } catch (...) {
            }
        }
        pclose(pipe);
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            state.counters["p50_us"] = latencies[latencies.size() / 2];
            state.counters["max_us"] = latencies.back();
        }
        state.counters["connections_left"] = static_cast<double>(server->connectionCount());
    }
}

}  // namespace

BENCHMARK(BM_BroadcastToLastClient)->Arg(1)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
