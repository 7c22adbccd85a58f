// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the served-file benchmarks share: curl's figures for one request, the loop that turns
// them into MB/s and first-byte counters, and the exit that the UPnP stack's threads need.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace Corvelane::ServedBench {

// The UPnP stack's threads outlive main: the report is flushed and the process ends before
// the static objects they use go away.
inline void exitQuietlyAtEnd()
{
    std::atexit([] {
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

// curl's measurements of one request: seconds to the first byte, bytes per second.
struct CurlFigures {
    double firstByte = 0;
    double speed = 0;
    double total = 0;
    int status = 0;
    bool ok = false;
};

inline CurlFigures curlFetch(const std::string& arguments)
{
    CurlFigures f;
    const std::string command =
        "curl -s -o /dev/null -w '%{time_starttransfer} %{speed_download} %{time_total} %{http_code}' " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return f;
    f.ok = std::fscanf(pipe, "%lf %lf %lf %d", &f.firstByte, &f.speed, &f.total, &f.status) == 4 &&
           (f.status == 200 || f.status == 206);
    ::pclose(pipe);
    return f;
}

// One curl request per iteration; the counters "MBps" and "first_byte_ms" are their means.
inline void runFetch(benchmark::State& state, const std::string& arguments)
{
    double firstByte = 0, speed = 0;
    for (auto _ : state) {
        const CurlFigures f = curlFetch(arguments);
        if (!f.ok) {
            state.SkipWithError(("curl failed: " + arguments).c_str());
            return;
        }
        firstByte += f.firstByte;
        speed += f.speed;
        state.SetIterationTime(f.total);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["MBps"] = speed / n / 1e6;
    state.counters["first_byte_ms"] = firstByte / n * 1000.0;
}

}  // namespace Corvelane::ServedBench
