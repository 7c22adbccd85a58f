// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's database thread kept busy by a task of the test's, to tell whether what the
// main thread does meanwhile waits for it: the task runs until the test lets it go, or until a
// bound, which only a caller that waited for the thread lets pass.

#include "library/db/LibraryDatabase.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace Corvelane::Testing {

class HeldDatabaseThread {
public:
    // Queued behind what waits there already, and not waited for: the thread is busy again
    // once that is done.
    struct Behind {};

    explicit HeldDatabaseThread(Data::LibraryDatabase& database, std::chrono::seconds bound = std::chrono::seconds(10))
    {
        std::promise<void> started;
        auto running = started.get_future();
        database.runAsync([state = m_state, bound, started = std::make_shared<std::promise<void>>(std::move(started))] {
            started->set_value();
            state->released.wait_for(bound);
            state->ended = true;
        });
        // Once it runs, nothing the main thread hands over can overtake it.
        running.wait();
    }
    HeldDatabaseThread(Data::LibraryDatabase& database, std::chrono::seconds bound, Behind)
    {
        database.runAsync([state = m_state, bound] {
            state->released.wait_for(bound);
            state->ended = true;
        });
    }
    ~HeldDatabaseThread() { letGo(); }
    HeldDatabaseThread(const HeldDatabaseThread&) = delete;
    HeldDatabaseThread& operator=(const HeldDatabaseThread&) = delete;

    // True while the task still holds the thread: it was not let go, and the bound has not passed.
    bool holds() const { return !m_state->ended; }
    void letGo()
    {
        if (!m_state->let) {
            m_state->let = true;
            m_state->letGo.set_value();
        }
    }

private:
    struct State {
        std::promise<void> letGo;
        std::shared_future<void> released = letGo.get_future().share();
        std::atomic<bool> ended{false};
        bool let = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace Corvelane::Testing
