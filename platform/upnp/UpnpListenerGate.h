// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our HTTP server in front of the UPnP library's own listening sockets (the port renderers
// send their events to). The library reads a message whole, of any size and however slowly
// it comes, before it judges it, and holds one of its few threads all the while. The gate
// takes over each of its listening sockets, so the port the library announces stays the same,
// and puts a loopback listener of its own under the library's descriptor in their place:
// the library then reads only what our server took within its caps (a head in time, a body
// within the library's largest), one request per connection, and its answer goes back to the
// peer. A message too big is refused with 413 as its head shows it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Corvelane::Platform {

namespace Web {
class HttpServer;
}

struct UpnpListenerGateConfig {
    // The largest body passed on: the library's own largest message.
    std::size_t bodyLimit = 131072;
    std::size_t headerLimit = 16 * 1024;
    // Time a peer has to send a whole request.
    std::chrono::milliseconds requestTimeout{5000};
    // Time the library has to answer a request passed on.
    std::chrono::milliseconds answerTimeout{5000};
    std::size_t connectionsPerPeer = 16;
    std::size_t maxConnections = 512;
    int requestThreads = 4;
};

class UpnpListenerGate {
public:
    // Takes over the listening TCP sockets `descriptors` (the library's). Throws
    // std::system_error when one cannot be taken over; the sockets are then left as they were.
    explicit UpnpListenerGate(const std::vector<int>& descriptors, UpnpListenerGateConfig config = {});
    ~UpnpListenerGate();  // stops
    UpnpListenerGate(const UpnpListenerGate&) = delete;
    UpnpListenerGate& operator=(const UpnpListenerGate&) = delete;

    // Closes the listeners and every connection, and ends the requests being passed on at once.
    void stop();
    // The public ports taken over, in the order given.
    std::vector<std::uint16_t> ports() const;

    struct Door;

private:
    std::vector<std::unique_ptr<Door>> m_doors;
    int m_abort = -1;
};

// The descriptors of this process's listening TCP sockets bound to one of `ports` (any
// family), or, with `ports` empty, all of them.
std::vector<int> listeningTcpSockets(const std::vector<std::uint16_t>& ports);

}  // namespace Corvelane::Platform
