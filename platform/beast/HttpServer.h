// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our HTTP/1.1 and WebSocket server over Boost.Beast, behind a pimpl so Beast and Asio stay
// in one translation unit. Routes are regular expressions per method matched against the
// whole path (the query excluded); a request no route takes goes to the fallback handler,
// or, without one, is closed without a byte.
// Handlers run on a pool of their own, apart from the I/O threads, and answer through a
// shared response that may be written once from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Platform::Web {

// Form fields (a body "a=1&b=2" or a query string): percent escapes decoded, "+" read as a
// blank, names compared without regard to case, the first of a repeated name wins.
class FormFields {
public:
    static FormFields parse(std::string_view text);
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// Percent-decodes; "+" becomes a blank when `plusIsBlank`. A broken escape is kept as it
// stands. Any thread.
std::string percentDecode(std::string_view text, bool plusIsBlank);

struct Request {
    std::string method;
    std::string path;   // the target before any "?", not decoded
    std::string query;  // after the "?", not decoded
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::vector<std::string> groups;  // the route's capture groups, in order
    std::string peerAddress;
    // The address of ours the peer connected to, an IPv4 one as such even on a socket of
    // both families.
    std::string localAddress;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Where a handler writes its one reply. Whoever holds the last reference decides when the
// reply leaves: one released without a write closes the connection without a byte.
class Response {
public:
    virtual ~Response() = default;
    // Writes status, the fields and the body (Content-Length added). Only the first call
    // counts; the rest are ignored and answer false. Any thread.
    virtual bool write(int status, std::string body = {},
                       std::vector<std::pair<std::string, std::string>> fields = {}) = 0;
    // 200-style JSON reply: "Content-Type: application/json". Any thread.
    bool writeJson(int status, std::string json) {
        return write(status, std::move(json), {{"Content-Type", "application/json"}});
    }
    virtual bool written() const = 0;
    // Reads the body from `read` (bytes written into the buffer, 0 at its end, -1 on a
    // failure) and writes it as it comes, on the calling thread, which it holds until the
    // body is out (a handler on the pool). `length` known: sent as Content-Length, and a
    // body that ends short closes the connection; unknown: the end of the body closes it.
    // No `read`: the fields alone (a HEAD). Only the first write of either kind counts.
    // A connection quiet for the content timeout between two chunks is closed.
    using BodyReader = std::function<std::ptrdiff_t(std::uint8_t* buffer, std::size_t size)>;
    // This default gathers the whole body and writes it at once.
    virtual bool writeStreamed(int status, std::vector<std::pair<std::string, std::string>> fields,
                               std::optional<std::uint64_t> length, BodyReader read)
    {
        std::string body;
        if (read) {
            std::uint8_t chunk[16384];
            while (!length || body.size() < *length) {
                const std::ptrdiff_t n = read(chunk, sizeof chunk);
                if (n <= 0) break;
                body.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
            }
        }
        return write(status, std::move(body), std::move(fields));
    }
};

using Handler = std::function<void(std::shared_ptr<Response>, std::shared_ptr<Request>)>;

// Where a route's handler runs. Pool: the handler threads, free to block. Io: the
// connection's own I/O thread, at once, sparing two thread hand-offs per request; such a
// handler must not block (it may pass work on with HttpServer::runOnPool or any queue).
enum class RouteThread { Pool, Io };

// One open WebSocket connection of the event endpoint. Every message goes out as one text
// frame, in the order queued.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;
    // Queues a text message and returns at once. A connection whose queue would pass its
    // cap (its reader stopped reading) is closed instead. Any thread.
    virtual void send(std::shared_ptr<const std::string> message) = 0;
    void send(std::string message) { send(std::make_shared<const std::string>(std::move(message))); }
    // Closes the socket at once, without a closing handshake. Any thread.
    virtual void close() = 0;
    // The upgrade request (method, path, headers).
    virtual const Request& request() const = 0;
    // Bytes queued and not yet written (tests and benchmarks).
    virtual std::size_t queuedBytes() const = 0;
};

struct WebSocketHandlers {
    std::function<void(const std::shared_ptr<WebSocketConnection>&)> onOpen;
    std::function<void(const std::shared_ptr<WebSocketConnection>&, const std::string&)> onMessage;
    // A closing handshake from the peer: its status and reason.
    std::function<void(const std::shared_ptr<WebSocketConnection>&, int status, const std::string& reason)> onClose;
    // Any other end: the error's value (2 for the end of the stream) and its message.
    std::function<void(const std::shared_ptr<WebSocketConnection>&, int value, const std::string& message)> onError;
};

struct ServerConfig {
    // Empty: every interface, IPv6 and IPv4 on one socket, IPv4 alone where IPv6 is off.
    // Tests set "127.0.0.1".
    std::string address;
    std::uint16_t port = 0;  // 0: the system chooses
    // A socket already bound and listening, taken in place of binding one (address and port
    // are then not used); the server owns it from start() on. -1: none.
    int listeningSocket = -1;
    int ioThreads = 2;
    // The most handler threads at once: the first is made at start, each other one when a
    // task finds every thread busy.
    int handlerThreads = 50;
    // Reading one request, the wait for it on a kept-alive connection included.
    std::chrono::milliseconds requestTimeout{5000};
    // From a request read to its reply written.
    std::chrono::milliseconds contentTimeout{300000};
    std::size_t headerLimit = 8 * 1024;
    std::size_t bodyLimit = 1024 * 1024;  // beyond: 413
    std::size_t webSocketMessageLimit = 64 * 1024;
    std::size_t webSocketQueueLimit = 1024 * 1024;  // beyond: the connection is closed
    // Connections one peer address may hold at once; one more is closed as it is accepted,
    // so a peer that opens many cannot crowd out the others. 0: no limit.
    std::size_t connectionsPerPeer = 0;
    // Connections open at once in all, WebSocket ones included; one more is closed as it is
    // accepted. 0: no limit.
    std::size_t maxConnections = 0;
    // Of maxConnections, the places only addresses marked with trustPeer may take: many
    // addresses together filling the total cannot keep out a client known before.
    std::size_t reservedForTrusted = 0;
    // Past half of maxConnections, the time allowed for reading a request from an address not
    // trusted shrinks with the places left, down to this at the cap: connections that trickle
    // their heads are dropped sooner the fuller the server is. 0: never shortened.
    std::chrono::milliseconds shortestRequestTimeout{0};
};

class HttpServer {
public:
    explicit HttpServer(ServerConfig config = {});
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Adds a route; `pattern` is an ECMAScript regular expression that must match the whole
    // path. Before start() only. Throws std::regex_error for a bad pattern.
    void addRoute(const std::string& method, const std::string& pattern, Handler handler,
                  RouteThread thread = RouteThread::Pool);
    // Takes every request that no route's method and pattern take (its groups are empty).
    // Before start() only.
    void setFallback(Handler handler, RouteThread thread = RouteThread::Pool);
    // Looks at every request head, upgrades included, on the I/O thread before any route
    // and before a byte of the body is read (the body is empty then): 0 lets the request
    // on; any other status is answered without a body and the connection closed. Must not
    // block. Before start() only.
    using RequestGate = std::function<int(const Request&)>;
    void setRequestGate(RequestGate gate);
    // The one WebSocket endpoint: an upgrade whose path does not match is dropped. Before
    // start() only.
    void setWebSocketEndpoint(const std::string& pattern, WebSocketHandlers handlers);

    // Binds, listens and starts the I/O and handler threads; returns the bound port.
    // Throws std::system_error when the socket cannot be opened, bound or listened on.
    std::uint16_t start();
    // Closes the listener and every connection at once (a stalled peer included), then
    // joins every thread. Idempotent. Any thread: on one of the server's own (a handler that
    // let go of the server's last owner) the joins are handed to the dispatcher's pool and
    // end once that handler has returned.
    void stop();

    // Runs `task` on the handler threads; dropped once the server stops. Any thread.
    void runOnPool(std::function<void()> task);
    // Lets connections from `address` (as Request::peerAddress gives it) take the reserved
    // places and keep the whole request time-out, from their next connection on. The latest
    // few hundred addresses are kept. Any thread.
    void trustPeer(const std::string& address);

    std::uint16_t port() const;
    // How many requests no route took, the fallback's included (tests).
    std::uint64_t unmatchedCount() const;
    // Connections open now, WebSocket ones included (tests).
    std::size_t openConnections() const;
    // How many connections were closed at once for passing a cap (tests).
    std::uint64_t refusedCount() const;
    // How many connections were closed for not sending a whole request in time (tests).
    std::uint64_t timedOutCount() const;

    // Defined with the server's code; public only so its connections can name it.
    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform::Web
