// SPDX-License-Identifier: GPL-3.0-or-later
// Log-line throughput: info and debug lines go through the file's buffer, warnings force a
// flush of both sinks; dropped levels should cost next to nothing. Standard error is sent
// to /dev/null so the terminal does not set the pace.

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace Corvelane;

// One log for the whole program, in a temporary data home removed at exit.
struct LogFixture {
    std::string home;
    int savedStderr = -1;

    LogFixture()
    {
        char pattern[] = "/tmp/cvl-bench-log-XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        Util::registerUserDefaults();
        savedStderr = dup(STDERR_FILENO);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(devNull, STDERR_FILENO);
        close(devNull);
        Util::setUpLogging();
    }
    ~LogFixture()
    {
        Util::shutdownLogging();
        dup2(savedStderr, STDERR_FILENO);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

LogFixture& fixture()
{
    static LogFixture instance;
    return instance;
}

const std::string kLine = "Loaded track /music/Artist/Album/01 Title.flac, 24/96kHz, 2 channels, 312.5 s";

void BM_LogInfoLine(benchmark::State& state)
{
    fixture();
    for (auto _ : state) logMessage(kLine, Util::LogInfo);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoLine)->Threads(1)->Threads(4);

void BM_LogWarningLine(benchmark::State& state)
{
    fixture();
    for (auto _ : state) logMessage(kLine, Util::LogWarning);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWarningLine)->Threads(1)->Threads(4);

void BM_LogDroppedDebugLine(benchmark::State& state)
{
    fixture();
    for (auto _ : state) logMessage(kLine, Util::LogDebug);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogDroppedDebugLine)->Threads(1)->Threads(4);

}  // namespace
