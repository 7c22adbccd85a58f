// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TCP host on 127.0.0.1 for tests of web clients that answers every connection one way no
// HTTP server of ours does: a reset (RST, not an orderly close) as soon as the connection is
// taken or once the request's first bytes came, or a plain http server's 400 to bytes it
// cannot read (a TLS handshake sent to a plain http port).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Corvelane::Testing {

enum class RawAnswer { resetAtAccept, resetAfterRequest, plainBadRequest };

class RawTcpHost {
public:
    explicit RawTcpHost(RawAnswer answer);
    ~RawTcpHost();
    RawTcpHost(const RawTcpHost&) = delete;
    RawTcpHost& operator=(const RawTcpHost&) = delete;

    // "<scheme>://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& scheme, const std::string& path = "/track.flac") const;

private:
    RawAnswer m_answer;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace Corvelane::Testing
