// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/UnansweringSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace Corvelane::Testing {

// Listens on a Unix socket and never accepts, so clients connect into the kernel's queue and wait
// there. Leaving can come from a caller, the timer thread or the destructor; under the mutex, the
// first to find the descriptor open closes it and removes the file, and later ones find -1.
UnansweringSocket::UnansweringSocket(std::string path) : m_path(std::move(path))
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
    if (m_fd >= 0 && (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

UnansweringSocket::~UnansweringSocket()
{
    // Wakes the timer first, or the join would wait out the rest of its delay.
    leave();
    if (m_timer.joinable()) m_timer.join();
}

bool UnansweringSocket::left()
{
    std::lock_guard lock(m_mutex);
    return m_fd < 0;
}

void UnansweringSocket::leave()
{
    std::lock_guard lock(m_mutex);
    m_leaving = true;
    m_left.notify_all();
    if (m_fd < 0) return;
    // The connections still in its queue are reset with it.
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_fd = -1;
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

void UnansweringSocket::leaveAfter(std::chrono::milliseconds after)
{
    m_timer = std::thread([this, after] {
        {
            std::unique_lock lock(m_mutex);
            m_left.wait_for(lock, after, [this] { return m_leaving; });
        }
        // Outside the block above, since leave() locks the same mutex.
        leave();
    });
}

}  // namespace Corvelane::Testing
