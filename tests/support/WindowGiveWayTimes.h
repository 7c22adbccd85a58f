// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The times background work gives way to the window for one test, and the usual ones again
// after it; the windows such work is tried beside.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/BackgroundPriority.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Corvelane::Testing {

struct WindowGiveWayTimes {
    WindowGiveWayTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                       std::chrono::milliseconds between)
    {
        Platform::WindowGiveWay::setTimes(quiet, longest, between);
    }
    ~WindowGiveWayTimes()
    {
        Platform::WindowGiveWay::setTimes(Platform::kWindowQuiet, Platform::kWindowLongestWait,
                                          Platform::kWindowRunsBetween);
    }
    WindowGiveWayTimes(const WindowGiveWayTimes&) = delete;
    WindowGiveWayTimes& operator=(const WindowGiveWayTimes&) = delete;
};

// The two windows a job that gives way is tried beside: one that asks for a second and is then
// quiet (the job waits, and ends once it is quiet; quiet only after a whole second without an
// ask, so that a loaded machine holding the asking loop back does not count as quiet), and one that never stops asking (the job
// still ends, as it waits at most a while at a time and then runs a while).
struct WindowGiveWayCase {
    const char* name;
    std::chrono::milliseconds quiet, longest, between;
    bool windowStops;
};
inline constexpr WindowGiveWayCase kWindowGiveWayCases[] = {
    {"quiet once the window stops", std::chrono::seconds(1), std::chrono::minutes(5),
     std::chrono::milliseconds(50), true},
    {"a window that never stops", std::chrono::milliseconds(20), std::chrono::milliseconds(20),
     std::chrono::milliseconds(5), false},
};

// Asks as the window does, on the main queue, and expects the job to end (`ended`) as the
// case's window lets it: not within a second of asks every few milliseconds, then soon once
// the asks stop; or while the asks never stop.
inline void expectTheJobEndsAsTheWindowLetsIt(const WindowGiveWayCase& c, const std::function<bool()>& ended)
{
    auto& main = Dispatch::MainQueue::instance();
    const auto asking = [&] {
        Platform::noteWindowAsked();
        return ended();
    };
    if (c.windowStops) {
        EXPECT_FALSE(main.runUntil(asking, std::chrono::seconds(1)));
        EXPECT_TRUE(main.runUntil(ended, std::chrono::seconds(30)));
    } else {
        EXPECT_TRUE(main.runUntil(asking, std::chrono::seconds(60)));
    }
}

}  // namespace Corvelane::Testing
