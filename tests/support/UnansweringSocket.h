// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A local socket that takes every connection and never answers on it, as a server that has
// hung does: a client that waits for its first answer waits for as long as the socket stays.
// It can leave at once, or by itself after a while; every connection it took is then closed,
// and the client meets an error.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Corvelane::Testing {

class UnansweringSocket {
public:
    // Listens at `path` (a file path); `listening()` says whether it could.
    explicit UnansweringSocket(std::string path);
    ~UnansweringSocket();
    UnansweringSocket(const UnansweringSocket&) = delete;
    UnansweringSocket& operator=(const UnansweringSocket&) = delete;

    bool listening() const { return m_fd >= 0; }
    // It has left, by itself or asked. Any thread.
    bool left();
    const std::string& path() const { return m_path; }
    // Closes the socket and every connection waiting on it.
    void leave();
    // Leaves by itself once `after` has passed (or at leave()).
    void leaveAfter(std::chrono::milliseconds after);

private:
    std::string m_path;
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_leaving = false;
    std::thread m_timer;
};

}  // namespace Corvelane::Testing
