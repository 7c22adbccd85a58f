// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A route of the remote server measured by wrk (-t2 -c50, 3 s; CVL_BENCH_WRK_SECONDS changes
// the length, CVL_BENCH_WRK_CONNECTIONS the connections) beside GET /version of the same server, in turns (CVL_BENCH_ROUNDS rounds,
// 3 by default) so that a busy machine's drift falls on both sides. The main queue is pumped
// while wrk runs, since the settings routes build their pages there.

#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <regex>
#include <string>

namespace Corvelane::Bench {

struct WrkResult {
    double requestsPerSecond = 0;
    double p99Milliseconds = 0;
};

inline double wrkMilliseconds(const std::string& value, const std::string& unit)
{
    const double number = std::stod(value);
    if (unit == "us") return number / 1000.0;
    if (unit == "s") return number * 1000.0;
    return number;
}

// `postScript`: a wrk script file that makes each request a POST with its form body.
inline WrkResult runWrk(const std::string& url, const std::string& header, const std::string& postScript = {})
{
    const char* seconds = std::getenv("CVL_BENCH_WRK_SECONDS");
    const char* connections = std::getenv("CVL_BENCH_WRK_CONNECTIONS");
    std::string command = "wrk -t2 -c" + std::string(connections ? connections : "50") + " -d" +
                          std::string(seconds ? seconds : "3") + "s --latency";
    if (!header.empty()) command += " -H '" + header + "'";
    if (!postScript.empty()) command += " -s '" + postScript + "'";
    command += " " + url + " 2>&1";
    WrkResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string output;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        result.requestsPerSecond = std::stod(match[1]);
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        result.p99Milliseconds = wrkMilliseconds(match[1], match[2]);
    return result;
}

// `base` is "http://127.0.0.1:<port>"; "ratio" is the route's rate over /version's. With
// `postScript` the route is asked by POST (see runWrk).
inline void measureBesideVersion(benchmark::State& state, const std::string& base, const std::string& token,
                                 const std::string& path, const std::string& postScript = {})
{
    auto& mainQueue = Dispatch::MainQueue::instance();
    mainQueue.bindToCurrentThread();
    const auto pumping = [&](const std::string& url, const std::string& header, const std::string& script) {
        auto run = std::async(std::launch::async, [&] { return runWrk(url, header, script); });
        mainQueue.runUntil([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           std::chrono::minutes(5));
        return run.get();
    };
    const char* text = std::getenv("CVL_BENCH_ROUNDS");
    const int rounds = std::max(1, text ? std::atoi(text) : 3);
    double version = 0, ours = 0, worstP99 = 0;
    const std::string header = "X-App-Auth: " + token;
    for (int i = 0; i < rounds; ++i) {
        version += pumping(base + "/version", "", "").requestsPerSecond;
        const auto result = pumping(base + path, header, postScript);
        ours += result.requestsPerSecond;
        worstP99 = std::max(worstP99, result.p99Milliseconds);
    }
    state.counters["req_per_s"] = ours / rounds;
    state.counters["p99_ms"] = worstP99;
    state.counters["version_req_per_s"] = version / rounds;
    state.counters["ratio"] = version > 0 ? ours / version : 0;
    std::printf("%-28s %10.0f req/s, /version %10.0f req/s, ratio %.2f, p99 %.2f ms\n", path.c_str(), ours / rounds,
                version / rounds, version > 0 ? ours / version : 0, worstP99);
}

}  // namespace Corvelane::Bench
