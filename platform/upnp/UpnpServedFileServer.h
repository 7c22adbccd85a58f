// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renderers' served files over our own HTTP server rather than the UPnP library's: its
// connections wait for their requests without holding a thread, a request head that does not
// arrive in time closes its connection, and one peer address holds only so many connections,
// so peers that trickle headers or open many cannot keep a renderer's GET waiting.
// GET and HEAD of the directory's names, with one byte range ("bytes=a-b", "bytes=a-",
// "bytes=-n") answered 206.

#include "platform/upnp/UpnpStack.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Platform {

namespace Web {
class HttpServer;
}

struct UpnpServedFileConfig {
    std::string address;  // empty: every interface
    std::uint16_t port = 0;
    // Threads that run requests; each served stream holds one while it lasts.
    int requestThreads = 32;
    // Time a connection has to send a whole request head, the wait on a kept-alive one too.
    std::chrono::milliseconds headTimeout{5000};
    // Connections one peer address may hold at once: room for a renderer's streams, probes
    // and retries, not for one peer to hold every request thread.
    std::size_t connectionsPerPeer = 16;
    // Connections of all peers together: a bound on the descriptors they take, well inside
    // the process's 10,240; it takes 128 addresses at their cap to fill it, and the renderer
    // keeps its place through the per-peer cap and the head time-out.
    std::size_t maxConnections = 2048;
};

class UpnpServedFileServer {
public:
    // Serves `directory` ("/corvelane") through `files`; `files` gone: every name refused.
    UpnpServedFileServer(std::string directory, std::weak_ptr<UpnpWebFiles> files, UpnpServedFileConfig config = {});
    ~UpnpServedFileServer();  // stops
    UpnpServedFileServer(const UpnpServedFileServer&) = delete;
    UpnpServedFileServer& operator=(const UpnpServedFileServer&) = delete;

    // Binds and listens; the bound port. Throws std::system_error when it cannot.
    std::uint16_t start();
    void stop();
    std::uint16_t port() const;
    int requestThreads() const { return m_config.requestThreads; }

    // Connections closed for passing the per-peer cap, and for a request head too slow (tests).
    std::uint64_t refusedConnections() const;
    std::uint64_t timedOutConnections() const;

private:
    UpnpServedFileConfig m_config;
    std::unique_ptr<Web::HttpServer> m_server;
};

}  // namespace Corvelane::Platform
