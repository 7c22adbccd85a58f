// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback server that answers every request with the same raw bytes: the fuzz input
// stands for everything a web server may send back, status line and headers included.

#include <cstdint>
#include <mutex>
#include <string>

namespace Corvelane::Fuzz {

class ReplyServer {
public:
    // The one server of the program, started on first use on 127.0.0.1.
    static ReplyServer& instance();

    std::uint16_t port() const { return m_port; }
    // The bytes every following connection receives. Any thread.
    void setReply(std::string reply);

private:
    ReplyServer();
    void m_serve();
    std::string m_currentReply();

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_reply;
};

}  // namespace Corvelane::Fuzz
