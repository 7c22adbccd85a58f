// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the playback CPU benchmarks share: the process's own CPU time, and a wait for the end
// of a real-time play that looks in on the main queue ten times a second, as an idle
// application's main thread would (a tight wait would cost more than the playback it waits for).

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Corvelane::Bench {

// Hears the end of the one slot played.
struct EndClient final : Audio::OutputClient {
    std::atomic<bool> finished{false};
    void onSlotFinished(int) override { finished = true; }
};

inline double cpuSeconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

inline double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// False when the play did not end within a minute after its length.
inline bool waitForTheEnd(const EndClient& client, double seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 60);
    while (!client.finished.load()) {
        Dispatch::MainQueue::instance().runPending();
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace Corvelane::Bench
