// SPDX-License-Identifier: GPL-3.0-or-later
// HttpClient beside bare libcurl on the same TLS loopback server, in the same run:
// - 10,000 sequential 1 KB GETs on one kept-alive connection, against one reused easy handle;
// - 200 concurrent 50 KB fetches, against a bare multi loop with the same per-host limit.
// "ratio" is HttpClient's requests per second over bare libcurl's (target for the concurrent
// fetches: 0.9 or more); "added_us" is the microseconds a sequential request costs over bare
// libcurl's (target: 40 or less: a transfer run on another thread while the caller waits pays
// two hand-offs that a bare loop does not);
// "connections" counts the connections HttpClient opened; "*_switches" are the process's
// voluntary context switches per sequential request (server included), which is where a
// sequential request's time goes on a busy machine. CVL_BENCH_REQUESTS changes the
// sequential count.

#include "foundation/records/OnlineService.h"
#include "streaming/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <vector>
#include <functional>
#include <future>
#include <memory>
#include <string>

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

std::string temporaryFolder()
{
    char pattern[] = "/tmp/cvl-http-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

struct Stub {
    LoopbackTls tls = makeLoopbackCertificate(temporaryFolder());
    LoopbackHttpServer server{[](const LoopbackRequest& request) {
                                  const std::size_t size = request.target == "/large" ? 50 * 1024 : 1024;
                                  return LoopbackReply::keepAlive(200, std::string(size, 'x'));
                              },
                              tls};
    Stub() { Net::setTrustedCertificateFile(tls.certificateFile); }
};

Stub& stub()
{
    static Stub* instance = new Stub;
    return *instance;
}

int sequentialCount()
{
    const char* text = std::getenv("CVL_BENCH_REQUESTS");
    return text && *text ? std::atoi(text) : 10000;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The process's CPU time so far (every thread, the server's included), in microseconds.
double processCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double rawSequential(const std::string& url, int count)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, stub().tls.certificateFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) curl_easy_perform(easy);
    const double elapsed = seconds(start);
    curl_easy_cleanup(easy);
    return count / elapsed;
}

double clientSequential(Net::HttpClient& client, const std::string& url, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::promise<void> done;
        client.get(url, [&done](bool, std::int32_t, std::size_t, const std::uint8_t*, const Net::HttpClient::Headers&) {
            done.set_value();
        });
        done.get_future().wait();
    }
    return count / seconds(start);
}

// The next GET issued from the previous one's completion, as a client paging through a listing
// does: the caller's thread is the completion queue, one hand-off fewer per request.
double clientChained(const std::shared_ptr<Net::HttpClient>& client, const std::string& url, int count)
{
    std::promise<void> done;
    std::function<void(int)> next = [&](int left) {
        if (left == 0) {
            done.set_value();
            return;
        }
        client->get(url, [&next, left](bool, std::int32_t, std::size_t, const std::uint8_t*,
                                       const Net::HttpClient::Headers&) { next(left - 1); });
    };
    const auto start = std::chrono::steady_clock::now();
    next(count);
    done.get_future().wait();
    return count / seconds(start);
}

double rawConcurrent(const std::string& url, int count)
{
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    std::vector<CURL*> handles;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, stub().tls.certificateFile.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_multi_add_handle(multi, easy);
        handles.push_back(easy);
    }
    int running = 1;
    while (running) {
        curl_multi_perform(multi, &running);
        if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    const double elapsed = seconds(start);
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return count / elapsed;
}

double clientConcurrent(const std::shared_ptr<Net::HttpClient>& client, const std::string& url, int count)
{
    std::atomic<int> left{count};
    std::promise<void> done;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        Net::HttpClient::fetch(client, url, [&](bool, std::shared_ptr<std::vector<std::uint8_t>>) {
            if (--left == 0) done.set_value();
        });
    done.get_future().wait();
    return count / seconds(start);
}

// 10,000 GETs one after the other, `runClient(client, url, count)` against one reused easy
// handle, in turns so that a busy machine's drift falls on both sides.
template <typename RunClient>
void compareSequential(benchmark::State& state, RunClient runClient)
{
    const std::string url = stub().server.url("/small");
    const int count = sequentialCount();
    auto client = std::make_shared<Net::HttpClient>(true);
    double ours = 0, raw = 0;
    long rawSwitches = 0, ourSwitches = 0;
    double rawCpu = 0, ourCpu = 0;
    auto counted = [](long& switches, double& cpu, auto run) {
        const long before = voluntarySwitches();
        const double cpuBefore = processCpuMicroseconds();
        const double rate = run();
        switches += voluntarySwitches() - before;
        cpu += processCpuMicroseconds() - cpuBefore;
        return rate;
    };
    for (auto _ : state) {
        raw = counted(rawSwitches, rawCpu, [&] { return rawSequential(url, count / 2); });
        ours = counted(ourSwitches, ourCpu, [&] { return runClient(client, url, count / 2); });
        raw = (raw + counted(rawSwitches, rawCpu, [&] { return rawSequential(url, count / 2); })) / 2;
        ours = (ours + counted(ourSwitches, ourCpu, [&] { return runClient(client, url, count / 2); })) / 2;
    }
    const double requests = 2.0 * (count / 2);
    // The same added cost in CPU time, which a busy machine's scheduling disturbs less.
    state.counters["added_cpu_us"] = (ourCpu - rawCpu) / requests;
    state.counters["curl_switches"] = rawSwitches / requests;
    state.counters["client_switches"] = ourSwitches / requests;
    state.counters["client_rps"] = ours;
    state.counters["curl_rps"] = raw;
    state.counters["ratio"] = ours / raw;
    // What a request through the client costs on top of bare libcurl's (target: 40 or less).
    state.counters["added_us"] = 1e6 / ours - 1e6 / raw;
    state.counters["connections"] = static_cast<double>(client->connectionsOpened());
}

void BM_SequentialGets(benchmark::State& state)
{
    compareSequential(state, [](const std::shared_ptr<Net::HttpClient>& client, const std::string& url, int count) {
        return clientSequential(*client, url, count);
    });
}
BENCHMARK(BM_SequentialGets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChainedGets(benchmark::State& state)
{
    compareSequential(state, clientChained);
}
BENCHMARK(BM_ChainedGets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConcurrentFetches(benchmark::State& state)
{
    const std::string url = stub().server.url("/large");
    auto client = std::make_shared<Net::HttpClient>(true);
    double ours = 0, raw = 0;
    for (auto _ : state) {
        raw = rawConcurrent(url, 200);
        ours = clientConcurrent(client, url, 200);
        raw = (raw + rawConcurrent(url, 200)) / 2;
        ours = (ours + clientConcurrent(client, url, 200)) / 2;
    }
    state.counters["client_rps"] = ours;
    state.counters["curl_rps"] = raw;
    state.counters["ratio"] = ours / raw;
    state.counters["connections"] = static_cast<double>(client->connectionsOpened());
}
BENCHMARK(BM_ConcurrentFetches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
