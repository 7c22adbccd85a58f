#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of web clients: every request goes to a
// handler that answers with raw bytes (status line, headers, body), may stall before or
// in the middle of its answer, and is recorded for the test to inspect.

#include <atomic>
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

    static LoopbackReply make(int status, std::string body, std::string contentType = "application/octet-stream",
                              std::string extraHeaders = "");
    static LoopbackReply redirect(int status, const std::string& location);
};

class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    std::vector<LoopbackRequest> requests() const;

private:
    void m_serve();
    void m_answer(int fd);

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openSockets;
    std::vector<LoopbackRequest> m_requests;
};

// A blocking TCP socket connected to 127.0.0.1:port, or -1 when nothing listens there.
int connectLoopback(std::uint16_t port);

}  // namespace Corvelane::Testing
