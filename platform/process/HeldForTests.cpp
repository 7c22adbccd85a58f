// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/HeldForTests.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace Corvelane::Platform {

// Blocks the first thread to reach the place named in the environment until the pipe's writer
// closes it.
void waitWhereTestsHold(const char* place)
{
    static std::atomic<bool> heldOnce{false};
    const char* hold = std::getenv("CORVELANE_HOLD_START_SYNC");
    if (!hold || heldOnce.load(std::memory_order_acquire))
        return;
    const char* colon = std::strchr(hold, ':');
    // The exchange comes last, so only a matching arrival uses up the hold: with "scan:/tmp/p", an
    // arrival at "walk" leaves the flag false for "scan".
    if (!colon || std::string(hold, colon) != place || !colon[1] || heldOnce.exchange(true))
        return;
    waitUntilPipeLetsGo(colon + 1);
}

void waitUntilPipeLetsGo(const char* path)
{
    // Opening waits for the writer; reading ends once it has closed.
    std::ifstream held(path, std::ios::binary);
    std::string letGo;
    std::getline(held, letGo, '\0');
}

}  // namespace Corvelane::Platform
