#pragma once
// The main thread's wakeups, for the benchmarks that count them at rest under a display: the
// voluntary context switches of one thread, read from /proc, and the --wakeup-seconds=N
// option (60 by default) taken out of the command line.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace Corvelane::Bench {

// The interface benchmarks' environment, set before the application is made: the offscreen
// platform unless a display is there, the font's resolution and the scale pinned. Whether a
// display is there.
inline bool pinInterfaceEnvironment()
{
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    return display;
}

inline long voluntarySwitches(long tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

inline int wakeupSeconds(int& argc, char** argv)
{
    int seconds = 60;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--wakeup-seconds=", 17) == 0) {
            seconds = std::atoi(argv[i] + 17);
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    return seconds;
}

}  // namespace Corvelane::Bench
