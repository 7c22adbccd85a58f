// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of web clients: every request goes to a
// handler that answers with raw bytes (status line, headers, body), may stall before or
// in the middle of its answer, and is recorded for the test to inspect. Given a certificate
// it speaks TLS; a reply without "Connection: close" keeps its connection for the next
// request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

struct LoopbackRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct LoopbackReply {
    std::string head;  // the status line and headers, each ending in "\r\n", without the blank line
    std::string body;
    // Send the head and this many bytes of the body, then hold the connection open without
    // sending more until the server stops (tests of idle time-outs).
    std::optional<std::size_t> stallAfter;
    // Send nothing at all and hold the connection until the client gives up or the server
    // stops (a host that accepted the request and never answers).
    bool hang = false;
    // With `stallAfter`: once this returns, send the rest of the body (a host that goes quiet
    // for a while and then goes on). Runs on the connection's own thread.
    std::function<void()> resumeWhen = {};
    // Send the head and this many bytes of the body, then close the connection (a host that
    // drops the connection part-way); with `resumeWhen`, once that returns.
    std::optional<std::size_t> closeAfter = {};
    // With `closeAfter`: end the connection with a reset (RST) instead of an orderly close, as
    // a host or a middlebox that gives up on it does.
    bool resetOnClose = false;
    // Send the body at this many bytes a second from the head on, as a station sends its
    // sound as it plays, instead of all at once (without `stallAfter` and `closeAfter`).
    std::size_t bytesPerSecond = 0;

    static LoopbackReply make(int status, std::string body, std::string contentType = "application/octet-stream",
                              std::string extraHeaders = "");
    static LoopbackReply redirect(int status, const std::string& location);
    static LoopbackReply silence();
    // As make(), but the connection stays open for further requests.
    static LoopbackReply keepAlive(int status, std::string body, std::string contentType = "application/octet-stream",
                                   std::string extraHeaders = "");
};

// A certificate and its key, as PEM files.
struct LoopbackTls {
    std::string certificateFile;
    std::string keyFile;
};

// Makes a self-signed certificate for 127.0.0.1 and localhost with `openssl req` in `folder`.
LoopbackTls makeLoopbackCertificate(const std::string& folder, const std::string& name = "loopback");

class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;
    explicit LoopbackHttpServer(Handler handler);
    LoopbackHttpServer(Handler handler, LoopbackTls tls);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // With TLS: the connections taken from now on present `tls` (a host whose certificate is
    // replaced between two connections). Any thread.
    void useCertificate(const LoopbackTls& tls);
    // "http://127.0.0.1:<port>" (https with TLS) followed by `path`.
    std::string url(const std::string& path) const;
    // "127.0.0.1:<port>".
    std::string hostAndPort() const;
    std::vector<LoopbackRequest> requests() const;
    // Connections accepted so far (TLS handshakes that failed included).
    std::size_t connectionsAccepted() const;
    // Waits until `count` connections that completed their handshake have ended (a stalled
    // reply's ends only when its client closes it); false when `bound` passed first.
    bool waitForConnectionsEnded(std::size_t count, std::chrono::seconds bound) const;

private:
    void m_start();
    void m_serve();
    void m_answer(int fd);
    // True when the connection is to be reset rather than closed.
    bool m_exchange(int fd, void* tls);

    Handler m_handler;
    void* m_tlsContext = nullptr;  // SSL_CTX when speaking TLS
    std::size_t m_accepted = 0;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openSockets;
    std::vector<LoopbackRequest> m_requests;
    std::size_t m_ended = 0;
    mutable std::condition_variable m_endedChanged;
};

// A file host's 206 answer to "Range: bytes=<first>-": `body` from `first` on, with its
// "Content-Range" and "Accept-Ranges: bytes".
LoopbackReply byteRangeReply(const std::string& body, std::size_t first, const std::string& contentType);

// `body` in HTTP/1.1 chunks of `piece` bytes each, with the closing chunk: the body of a
// reply whose head says "Transfer-Encoding: chunked".
std::string chunkedBody(const std::string& body, std::size_t piece);

// `sound` as a station sends it with "icy-metaint: every": after every `every` bytes one
// length byte and that many sixteen-byte pieces of metadata, a title or (every other block)
// nothing.
std::string icyMetadataBody(const std::string& sound, std::size_t every);

// A blocking TCP socket connected to 127.0.0.1:port, or -1 when nothing listens there.
int connectLoopback(std::uint16_t port);
// The same from the loopback address `from` ("127.0.0.7"), as a peer of its own would.
int connectLoopbackFrom(const std::string& from, std::uint16_t port);

}  // namespace Corvelane::Testing
