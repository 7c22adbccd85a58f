// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RawTcpHost.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Corvelane::Testing {

RawTcpHost::RawTcpHost(RawAnswer answer) : m_answer(answer)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, which lets bind pick a free port for getsockname to report.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 8);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0 || m_stopping)
                break;
            if (m_answer != RawAnswer::resetAtAccept) {
                char buffer[4096];
                (void)::recv(fd, buffer, sizeof buffer, 0);
            }
            if (m_answer == RawAnswer::plainBadRequest) {
                static const char reply[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
            } else {
                // Lingering switched on with zero seconds makes close() send a reset.
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            ::close(fd);
        }
    });
}

RawTcpHost::~RawTcpHost()
{
    // Set before the shutdown wakes accept, so the loop ends even if accept still hands over a
    // connection.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_thread.join();
}

std::string RawTcpHost::url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace Corvelane::Testing
