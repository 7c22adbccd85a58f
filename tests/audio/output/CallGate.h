// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call into a stand-in sound system held until the test lets it go.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Corvelane::Audio::Testing {

// A call into the stand-in system held until the test lets it go (or the test ends). A call
// still held after 10 s goes on by itself, and says so: whoever made it waited that long.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool entered = false;
    bool wentOnByItself = false;
    // The calls held in it now, and the most held at once.
    int inside = 0;
    int mostInside = 0;
    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
        entered = false;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        entered = true;
        mostInside = std::max(mostInside, ++inside);
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; })) wentOnByItself = true;
        --inside;
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return entered; });
    }
};

}  // namespace Corvelane::Audio::Testing
