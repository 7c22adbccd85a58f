// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thread that waits in poll(2) on one descriptor until its owner stops it: an eventfd
// wakes it for the stop, so stopping never waits for the descriptor's next event. The same
// eventfd lets another thread ask for a step at once (a peer's state to send out).

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Corvelane::Platform {

class PollThread {
public:
    // What to wait for next: the descriptor's poll events and a time-out in milliseconds
    // (-1: none). No events leave the descriptor out, so a hung-up one stops waking the thread.
    struct Wait {
        short events = 0;
        int timeoutMs = -1;
    };

    // `step` runs on the thread after every wake-up with the descriptor's returned events (0
    // when the time-out ran out or wake() asked) and answers the next time-out in
    // milliseconds (-1: none). The first wait has no time-out. Nothing runs when no eventfd
    // can be had.
    PollThread(int fd, short events, std::function<int(short revents)> step);
    // The same, where each step also chooses the events to wait for; `first` is the first
    // wait (a time-out of 0 runs the first step at once).
    PollThread(int fd, Wait first, std::function<Wait(short revents)> step);
    // Stops and joins; on its own thread (a step released the owner's last reference) it
    // lets the thread go instead, which ends once that step returns. Any thread.
    ~PollThread();
    PollThread(const PollThread&) = delete;
    PollThread& operator=(const PollThread&) = delete;
    bool running() const { return m_thread.joinable(); }
    // Runs a step soon, whatever the descriptor shows. Any thread.
    void wake();

private:
    // What the thread reads, shared with it so that it outlives an object destroyed from a
    // step: the stop flag and the eventfd.
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace Corvelane::Platform
