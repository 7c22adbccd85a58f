// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Peers that send far more than anyone should read, for tests of the caps on what our
// servers and clients take in: a host whose answer never ends (or crawls, or never comes),
// and a client whose request never ends. Both make their bytes as they send them, so the
// test's own memory stays flat whatever they send.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

// This process's resident set in bytes (VmRSS of /proc/self/status).
std::size_t residentBytes();

// How a FloodingHost answers every GET.
enum class FloodAnswer {
    declaredHuge,  // "Content-Length: 1073741824", then filler for as long as it is read
    chunked,       // chunks of filler without end
    untilClose,    // no length, filler for as long as it is read
    trickle,       // a valid head, then one byte of the body every 100 ms
    silent,        // the request is taken and nothing is ever answered
};

// Test name of an answer ("declared 1 GB").
const char* floodAnswerName(FloodAnswer answer);

class FloodingHost {
public:
    // Listens on `address` (a loopback address) on a port the system chooses.
    explicit FloodingHost(FloodAnswer answer, const std::string& address = "127.0.0.1");
    ~FloodingHost();
    FloodingHost(const FloodingHost&) = delete;
    FloodingHost& operator=(const FloodingHost&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://<address>:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    // Connections accepted so far, and those whose peer has closed them since.
    std::size_t accepted() const;
    std::size_t ended() const;
    // Waits until `count` connections were accepted; false when `bound` passed first.
    bool waitForAccepted(std::size_t count, std::chrono::milliseconds bound) const;
    // Waits until every accepted connection has been closed by its peer.
    bool waitForAllEnded(std::chrono::milliseconds bound) const;
    // Requests for `path` so far, and the most of them open at once (a connection counts
    // until its peer closed it, as the system saw it when the next request came, not until
    // the thread serving it noticed).
    std::size_t requestsFor(const std::string& path) const;
    std::size_t mostAtOnce(const std::string& path) const;
    // Waits until a request for `path` came; false when `bound` passed first.
    bool waitForRequest(const std::string& path, std::chrono::milliseconds bound) const;

private:
    void m_serve(int fd);

    FloodAnswer m_answer;
    std::string m_address;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::thread> m_connections;
    std::vector<int> m_open;
    std::size_t m_accepted = 0;
    std::size_t m_ended = 0;
    struct PathCount {
        std::size_t requests = 0;
        std::size_t open = 0;
        std::size_t most = 0;
        // The connections of the path still being served, for the count at each new request.
        std::vector<int> serving;
    };
    std::map<std::string, PathCount> m_paths;
};

// How a FloodingClient's request goes on after its first line.
enum class FloodRequest {
    declaredHuge,  // "Content-Length: 1073741824", then the body as fast as it is taken
    chunked,       // a chunked body without end
    endlessHead,   // header lines without end, never the blank line
    slowHead,      // one byte of a header line every 100 ms
    slowBody,      // a small declared body, one byte of it every 100 ms
};

const char* floodRequestName(FloodRequest request);

// One connection to `address`:`port` sending `method` `target` as `request` says, from a
// thread of its own, until the server closes the connection, stops reading for `quiet`, or
// stop() is called.
class FloodingClient {
public:
    FloodingClient(const std::string& address, std::uint16_t port, const std::string& method, const std::string& target,
                   FloodRequest request, std::chrono::milliseconds quiet = std::chrono::milliseconds(3000));
    ~FloodingClient();
    FloodingClient(const FloodingClient&) = delete;
    FloodingClient& operator=(const FloodingClient&) = delete;

    // Waits until the send has ended (closed, refused, quiet or stopped); false at `bound`.
    bool waitForEnd(std::chrono::milliseconds bound) const;
    // Waits until at least `bytes` were sent; false when the send ended first or at `bound`.
    bool waitForSent(std::uint64_t bytes, std::chrono::milliseconds bound) const;
    // Bytes the server's side took (the system's buffers included).
    std::uint64_t sent() const { return m_sent.load(); }
    // What the server answered, as far as it came (a status line and more, or nothing).
    std::string reply() const;
    // The connection was closed by the server (a reset included), not by us.
    bool closedByServer() const { return m_closedByServer.load(); }
    void stop();

private:
    void m_run(const std::string& method, const std::string& target, FloodRequest request, std::chrono::milliseconds quiet);

    int m_fd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_closedByServer{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_reply;
    bool m_ended = false;
    std::thread m_thread;
};

// Sends one SSDP "ssdp:alive" of a root device `udn` ("uuid:...") whose description is at
// `location`, from the local address `from` to the multicast group (in a test's namespace,
// whose routes lead the group onto its own interface). False when it could not be sent.
bool announceUpnpRootDevice(const std::string& from, const std::string& location, const std::string& udn);

}  // namespace Corvelane::Testing
