// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thread's wakeups as the kernel counts them (its voluntary context switches, from /proc),
// the benchmarks' --wakeup-seconds=N option, which it takes out of the arguments, and the count
// over a rest of the event loop.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

class QCoreApplication;

namespace Corvelane::Bench {

inline long voluntarySwitches(long tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// 60 unless the arguments say otherwise.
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

// Runs the event loop of `app` for `seconds` and prints the main thread's wakeups meanwhile,
// with `what` saying what showed ("the table shown and nothing playing").
void printWakeupsAtRest(QCoreApplication& app, int seconds, const char* what);

}  // namespace Corvelane::Bench
