// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The times background work gives way to the window for one test, and the usual ones again
// after it.

#include "platform/process/BackgroundPriority.h"

#include <chrono>

namespace Corvelane::Testing {

struct WindowGiveWayTimes {
    WindowGiveWayTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                       std::chrono::milliseconds between)
    {
        Platform::WindowGiveWay::setTimes(quiet, longest, between);
    }
    ~WindowGiveWayTimes()
    {
        Platform::WindowGiveWay::setTimes(std::chrono::milliseconds(50), std::chrono::milliseconds(150),
                                          std::chrono::milliseconds(50));
    }
    WindowGiveWayTimes(const WindowGiveWayTimes&) = delete;
    WindowGiveWayTimes& operator=(const WindowGiveWayTimes&) = delete;
};

}  // namespace Corvelane::Testing
