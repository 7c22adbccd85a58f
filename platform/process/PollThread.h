#pragma once
// A thread that waits in poll(2) on one descriptor until its owner stops it: an eventfd
// wakes it for the stop, so stopping never waits for the descriptor's next event.

#include <atomic>
#include <functional>
#include <thread>

namespace Corvelane::Platform {

class PollThread {
public:
    // `step` runs on the thread after every wake-up with the descriptor's returned events (0
    // when the time-out ran out) and answers the next time-out in milliseconds (-1: none).
    // The first wait has no time-out. Nothing runs when no eventfd can be had.
    PollThread(int fd, short events, std::function<int(short revents)> step);
    // Stops and joins. Any thread but its own.
    ~PollThread();
    PollThread(const PollThread&) = delete;
    PollThread& operator=(const PollThread&) = delete;
    bool running() const { return m_thread.joinable(); }

private:
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace Corvelane::Platform
