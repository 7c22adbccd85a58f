// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/beast/HttpServer.h"

#include "platform/dispatch/Dispatch.h"

// g++ 12 needs <utility> ahead of Asio.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Platform::Web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsBlank && c == '+' ? ' ' : c);
    }
    return out;
}

FormFields FormFields::parse(std::string_view text)
{
    FormFields form;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            const std::string_view name = pair.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            form.m_fields.emplace_back(percentDecode(name, true), percentDecode(value, true));
        }
        start = end + 1;
    }
    return form;
}

std::optional<std::string> FormFields::get(std::string_view name) const
{
    for (const auto& [key, value] : m_fields)
        if (equalsNoCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsNoCase(key, name)) return value;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

namespace {

class Session {
public:
    virtual ~Session() = default;
    // Closes the socket at once. Any thread (posted to the session's strand).
    virtual void closeFromStop(std::function<void()> done) = 0;
    // Closes the connection when its current deadline has passed, or when it has been reading
    // a request for `requestLimit` (the time-out as the server's load has shortened it).
    // Any thread.
    virtual void closeIfExpired(std::chrono::steady_clock::time_point, std::chrono::steady_clock::duration /*requestLimit*/) {}
    // Whether the connection has deadlines for the sweep to watch.
    virtual bool hasDeadlines() const { return false; }
};

using Clock = std::chrono::steady_clock;

struct Route {
    // Compiled only for a pattern that is not a literal path: the server adds its routes
    // while the program starts, and most of them are literal.
    std::regex regex;
    // A pattern without regular-expression syntax matches one path only: compared as text,
    // which spares most requests the regular-expression engine.
    std::optional<std::string> literal;
    // The text every matching path starts with (the pattern up to its first special
    // character): a path without it is passed over without running the expression.
    std::string prefix;
    std::map<std::string, std::pair<Handler, RouteThread>> handlers;
};

std::optional<std::string> literalPath(const std::string& pattern)
{
    std::string text = pattern;
    if (!text.empty() && text.front() == '^') text.erase(0, 1);
    if (!text.empty() && text.back() == '$') text.pop_back();
    if (text.find_first_of("^$.[]()*+?{}|\\") != std::string::npos) return std::nullopt;
    return text;
}

std::string literalPrefix(const std::string& pattern)
{
    std::string text = pattern;
    if (!text.empty() && text.front() == '^') text.erase(0, 1);
    // An alternative may start anywhere.
    if (text.find('|') != std::string::npos) return {};
    const std::size_t special = text.find_first_of("^$.[]()*+?{}|\\");
    if (special == std::string::npos) return text;
    // A quantifier binds to the character before it, which is then not required.
    std::size_t keep = special;
    if (keep > 0 && std::string_view("*?{").find(text[special]) != std::string_view::npos) --keep;
    return text.substr(0, keep);
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    explicit Impl(ServerConfig c) : config(std::move(c)), acceptor(ioc) {}

    ServerConfig config;
    net::io_context ioc;
    tcp::acceptor acceptor;
    std::unique_ptr<net::thread_pool> handlerPool;
    // The pool starts with one thread of its own; the others join it from a thread that
    // starts them, so that the caller of start (the program's start-up) does not wait for
    // fifty threads to be made. Ended after the pool has been joined.
    std::thread handlerStarter;
    std::vector<std::thread> joinedHandlers;
    std::vector<std::thread> ioThreads;
    // Ordered by the pattern's text, as the table is walked.
    std::map<std::string, Route> routes;
    std::optional<std::regex> webSocketPattern;
    std::optional<std::pair<Handler, RouteThread>> fallback;
    WebSocketHandlers webSocketHandlers;
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<std::uint16_t> port{0};
    std::atomic<std::uint64_t> unmatched{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> timedOut{0};

    // Open connections (HTTP and WebSocket) in all and by peer address, for the caps.
    std::mutex peersMutex;
    std::size_t openConnections = 0;
    std::size_t untrustedConnections = 0;
    std::unordered_map<std::string, std::size_t> peerConnections;

    // Addresses that may use the reserved places, the latest last; bounded.
    std::unordered_set<std::string> trustedPeers;
    std::deque<std::string> trustedOrder;
    static constexpr std::size_t kMaxTrustedPeers = 256;

    void trust(const std::string& peer)
    {
        std::lock_guard lock(peersMutex);
        if (peer.empty() || !trustedPeers.insert(peer).second) return;
        trustedOrder.push_back(peer);
        if (trustedOrder.size() > kMaxTrustedPeers) {
            trustedPeers.erase(trustedOrder.front());
            trustedOrder.pop_front();
        }
    }

    // Counts a new connection of `peer`: whether its address is trusted, or nothing (and
    // nothing counted) when it is over a cap. Untrusted connections together stay below the
    // total less the reserved places, which trusted ones may also take.
    std::optional<bool> admitConnection(const std::string& peer)
    {
        std::lock_guard lock(peersMutex);
        const bool isTrusted = trustedPeers.count(peer) != 0;
        if (config.maxConnections != 0) {
            if (openConnections >= config.maxConnections) return std::nullopt;
            const std::size_t reserved = std::min(config.reservedForTrusted, config.maxConnections);
            if (!isTrusted && untrustedConnections >= config.maxConnections - reserved) return std::nullopt;
        }
        if (config.connectionsPerPeer != 0) {
            std::size_t& count = peerConnections[peer];
            if (count >= config.connectionsPerPeer) return std::nullopt;
            ++count;
        }
        ++openConnections;
        if (!isTrusted) ++untrustedConnections;
        return isTrusted;
    }
    void releaseConnection(const std::string& peer, bool isTrusted)
    {
        std::lock_guard lock(peersMutex);
        --openConnections;
        if (!isTrusted) --untrustedConnections;
        if (config.connectionsPerPeer == 0) return;
        const auto found = peerConnections.find(peer);
        if (found == peerConnections.end()) return;
        if (--found->second == 0) peerConnections.erase(found);
    }
    std::size_t connectionCount()
    {
        std::lock_guard lock(peersMutex);
        return openConnections;
    }
    // The time an untrusted connection may take to send a request at the present load.
    Clock::duration requestLimit()
    {
        const auto full = std::chrono::duration_cast<Clock::duration>(config.requestTimeout);
        const auto shortest = std::chrono::duration_cast<Clock::duration>(config.shortestRequestTimeout);
        const std::size_t cap = config.maxConnections;
        if (cap < 2 || shortest.count() <= 0 || shortest >= full) return full;
        const std::size_t open = connectionCount();
        const std::size_t half = cap / 2;
        if (open <= half) return full;
        const double left = double(cap - std::min(open, cap)) / double(cap - half);
        return shortest + std::chrono::duration_cast<Clock::duration>((full - shortest) * left);
    }

    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

    // Connections in the table that have deadlines, and whether a sweep is armed: the sweep
    // runs only while there is a deadline to watch, so an idle server never wakes.
    std::size_t sessionsWithDeadlines = 0;
    bool sweeping = false;

    void addSession(const std::shared_ptr<Session>& session)
    {
        bool startSweep = false;
        {
            std::lock_guard lock(sessionsMutex);
            if (!sessions.emplace(session.get(), session).second) return;
            if (session->hasDeadlines()) {
                ++sessionsWithDeadlines;
                startSweep = !std::exchange(sweeping, true);
            }
        }
        // Armed on the I/O context: the timer is touched by one chain of waits at a time.
        if (startSweep) net::post(ioc, [self = shared_from_this()] { self->sweepLater(); });
    }
    void removeSession(Session* session)
    {
        std::lock_guard lock(sessionsMutex);
        const auto found = sessions.find(session);
        if (found == sessions.end()) return;
        if (session->hasDeadlines()) --sessionsWithDeadlines;
        sessions.erase(found);
    }

    // Whether the calling thread is one of the server's, I/O or handler: such a thread cannot
    // wait for the server's threads to end.
    bool onOwnThread() const
    {
        if (handlerPool && handlerPool->get_executor().running_in_this_thread()) return true;
        const auto self = std::this_thread::get_id();
        return std::any_of(ioThreads.begin(), ioThreads.end(),
                           [self](const std::thread& thread) { return thread.get_id() == self; });
    }

    // Runs `task` on the handler pool unless the server is stopping.
    template <class F>
    void runHandler(F&& task)
    {
        if (stopped.load() || !handlerPool) return;
        net::post(*handlerPool, std::forward<F>(task));
    }

    using RouteHandler = std::pair<Handler, RouteThread>;

    const RouteHandler* findRoute(const std::string& method, const std::string& path,
                                  std::vector<std::string>& groups) const
    {
        // The path is compared before the method is looked up: most routes fail on their
        // first characters.
        for (const auto& [pattern, route] : routes) {
            if (route.literal) {
                if (path != *route.literal) continue;
                const auto handler = route.handlers.find(method);
                if (handler == route.handlers.end()) continue;
                groups.clear();
                return &handler->second;
            }
            if (path.compare(0, route.prefix.size(), route.prefix) != 0) continue;
            const auto handler = route.handlers.find(method);
            if (handler == route.handlers.end()) continue;
            std::smatch match;
            if (std::regex_match(path, match, route.regex)) {
                groups.clear();
                for (std::size_t i = 1; i < match.size(); ++i) groups.push_back(match[i].str());
                return &handler->second;
            }
        }
        return nullptr;
    }

    void doAccept();
    // Accepting again after the system ran out of descriptors waits a little, or the loop
    // would spin on the same error.
    std::optional<net::steady_timer> acceptRetry;

    // One sweep over the connections closes those past their deadline: cheaper than arming
    // and cancelling a timer around every read and write. The chain of sweeps ends when the
    // last connection with deadlines leaves, and the next such connection starts it again.
    std::optional<net::steady_timer> sweeper;
    void sweepLater();
};

namespace {

using Core = HttpServer::Impl;

// One admitted connection, counted against the caps while it lives; an upgrade hands it from
// the HTTP session to the WebSocket session, so the count follows the socket.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<Core> core, std::string peer, bool trusted)
        : m_core(std::move(core)), m_peer(std::move(peer)), m_trusted(trusted)
    {
    }
    ~ConnectionSlot() { m_core->releaseConnection(m_peer, m_trusted); }
    // Its address was trusted when it was accepted.
    bool trusted() const { return m_trusted; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    std::shared_ptr<Core> m_core;
    std::string m_peer;
    bool m_trusted;
};

// Moves an accepted connection to a descriptor at FD_SETSIZE or above where the open-files
// limit allows one: the numbers below stay free for the UPnP library, whose select() aborts
// the process on any descriptor past them, however many connections peers hold here. False
// when the limit allows such a number but none is free (the connection is then refused).
bool keepAboveSelectRange(tcp::socket& socket)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= FD_SETSIZE) return true;
    const int low = socket.native_handle();
    if (low >= FD_SETSIZE) return true;
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return false;
    const int high = ::fcntl(low, F_DUPFD_CLOEXEC, FD_SETSIZE);
    if (high < 0) return false;
    socket.close(ec);
    socket.assign(protocol, high, ec);
    if (ec) {
        ::close(high);
        return false;
    }
    return true;
}

void closeSocket(beast::tcp_stream& stream)
{
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
}

// ---------------------------------------------------------------------------------------
// WebSocket connection

class WebSocketSession final : public Session,
                               public WebSocketConnection,
                               public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(std::shared_ptr<Core> core, beast::tcp_stream&& stream, Request request,
                     std::unique_ptr<ConnectionSlot> slot)
        : m_core(std::move(core)), m_slot(std::move(slot)), m_ws(std::move(stream)), m_request(std::move(request))
    {
    }
    ~WebSocketSession() override { m_core->removeSession(this); }

    void start(http::request<http::string_body> upgrade)
    {
        m_core->addSession(shared_from_this());
        // Upgraded while the server stops: the stop may not have seen this session.
        if (m_core->stopped.load()) {
            m_closed = true;
            closeSocket(beast::get_lowest_layer(m_ws));
            return;
        }
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(m_core->config.webSocketMessageLimit);
        // One event is one frame: Beast would otherwise split messages past its buffer.
        m_ws.auto_fragment(false);
        m_ws.text(true);
        m_ws.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) { self->m_onAccept(ec); });
    }

    void send(std::shared_ptr<const std::string> message) override
    {
        bool startWriting = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            if (m_queuedBytes + message->size() > m_core->config.webSocketQueueLimit) {
                m_closed = true;
            } else {
                m_queuedBytes += message->size();
                m_queue.push_back(std::move(message));
                if (!m_writing) startWriting = m_writing = true;
            }
        }
        if (m_isClosedFlag()) {
            // A reader that stopped reading: drop it rather than hold its backlog.
            m_closeSocket();
            return;
        }
        if (startWriting)
            net::post(m_ws.get_executor(), [self = shared_from_this()] { self->m_writeNext(); });
    }

    void close() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_closeSocket();
    }

    const Request& request() const override { return m_request; }

    std::size_t queuedBytes() const override
    {
        std::lock_guard lock(m_mutex);
        return m_queuedBytes;
    }

    void closeFromStop(std::function<void()> done) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        net::dispatch(m_ws.get_executor(), [self = shared_from_this(), done = std::move(done)] {
            closeSocket(beast::get_lowest_layer(self->m_ws));
            done();
        });
    }

private:
    bool m_isClosedFlag()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    void m_closeSocket()
    {
        net::dispatch(m_ws.get_executor(),
                      [self = shared_from_this()] { closeSocket(beast::get_lowest_layer(self->m_ws)); });
    }

    void m_onAccept(beast::error_code ec)
    {
        if (ec) return;
        m_core->runHandler([self = shared_from_this()] {
            if (self->m_core->webSocketHandlers.onOpen) {
                try {
                    self->m_core->webSocketHandlers.onOpen(self);
                } catch (...) {
                }
            }
            net::post(self->m_ws.get_executor(), [self] { self->m_read(); });
        });
    }

    void m_read()
    {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->m_onRead(ec);
        });
    }

    void m_onRead(beast::error_code ec)
    {
        if (ec) {
            {
                std::lock_guard lock(m_mutex);
                m_closed = true;
            }
            closeSocket(beast::get_lowest_layer(m_ws));
            if (ec == websocket::error::closed) {
                const int code = m_ws.reason().code;
                std::string reason(m_ws.reason().reason.data(), m_ws.reason().reason.size());
                m_core->runHandler([self = shared_from_this(), code, reason] {
                    if (self->m_core->webSocketHandlers.onClose) {
                        try {
                            self->m_core->webSocketHandlers.onClose(self, code, reason);
                        } catch (...) {
                        }
                    }
                });
            } else {
                const int value = ec.value();
                const std::string message = ec.message();
                m_core->runHandler([self = shared_from_this(), value, message] {
                    if (self->m_core->webSocketHandlers.onError) {
                        try {
                            self->m_core->webSocketHandlers.onError(self, value, message);
                        } catch (...) {
                        }
                    }
                });
            }
            return;
        }
        std::string message = beast::buffers_to_string(m_buffer.data());
        m_buffer.consume(m_buffer.size());
        // The next read waits for the handler, so one connection's messages act in order.
        m_core->runHandler([self = shared_from_this(), message = std::move(message)] {
            if (self->m_core->webSocketHandlers.onMessage) {
                try {
                    self->m_core->webSocketHandlers.onMessage(self, message);
                } catch (...) {
                }
            }
            net::post(self->m_ws.get_executor(), [self] { self->m_read(); });
        });
    }

    void m_writeNext()
    {
        std::shared_ptr<const std::string> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty() || m_closed) {
                m_writing = false;
                return;
            }
            next = m_queue.front();
        }
        m_ws.async_write(net::buffer(*next), [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
            {
                std::lock_guard lock(self->m_mutex);
                if (!self->m_queue.empty()) {
                    self->m_queuedBytes -= self->m_queue.front()->size();
                    self->m_queue.pop_front();
                }
                if (ec) {
                    self->m_writing = false;
                    return;  // the read side reports the end
                }
            }
            self->m_writeNext();
        });
    }

    std::shared_ptr<Core> m_core;
    std::unique_ptr<ConnectionSlot> m_slot;
    websocket::stream<beast::tcp_stream> m_ws;
    Request m_request;
    beast::flat_buffer m_buffer;
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_writing = false;
    bool m_closed = false;
};

// ---------------------------------------------------------------------------------------
// HTTP connection

class HttpSession;

class ResponseImpl final : public Response {
public:
    ResponseImpl(std::shared_ptr<HttpSession> session, unsigned version, bool keepAlive)
        : m_session(std::move(session)), m_version(version), m_keepAlive(keepAlive)
    {
    }
    ~ResponseImpl() override;

    bool write(int status, std::string body, std::vector<std::pair<std::string, std::string>> fields) override;
    bool written() const override { return m_written.load(); }
    bool writeStreamed(int status, std::vector<std::pair<std::string, std::string>> fields,
                       std::optional<std::uint64_t> length, BodyReader read) override;

private:
    std::shared_ptr<HttpSession> m_session;
    unsigned m_version;
    bool m_keepAlive;
    std::atomic<bool> m_written{false};
};

class HttpSession final : public Session, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<Core> core, tcp::socket&& socket, std::string peer, bool trusted)
        : m_core(std::move(core)), m_slot(std::make_unique<ConnectionSlot>(m_core, peer, trusted)),
          m_stream(std::move(socket)), m_peerAddress(std::move(peer)), m_trusted(trusted)
    {
    }
    ~HttpSession() override { m_core->removeSession(this); }

    bool hasDeadlines() const override { return true; }

    void start()
    {
        m_core->addSession(shared_from_this());
        // A connection accepted while the server stops may register after the stop gathered
        // the live sessions: it closes itself, or its peer would wait for ever.
        if (m_core->stopped.load()) {
            m_closed = true;
            closeSocket(m_stream);
            return;
        }
        // Replies are written straight from the thread that has them (see sendResponse);
        // a full socket buffer then says so instead of blocking that thread.
        beast::error_code ignored;
        m_stream.socket().non_blocking(true, ignored);
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->m_read(); });
    }

    void closeFromStop(std::function<void()> done) override
    {
        net::dispatch(m_stream.get_executor(), [self = shared_from_this(), done = std::move(done)] {
            self->m_close();
            done();
        });
    }

    void closeIfExpired(Clock::time_point now, Clock::duration requestLimit) override
    {
        if (!m_expired(now, requestLimit)) return;
        net::dispatch(m_stream.get_executor(), [self = shared_from_this(), now, requestLimit] {
            // The deadline may have moved on since the sweep read it.
            if (!self->m_expired(now, requestLimit)) return;
            if (self->m_readingRequest) ++self->m_core->timedOut;
            self->m_close();
        });
    }

    // Any thread, once per request. While a request is out with its handler the strand
    // touches the socket only to close it (under m_socketMutex), so the reply goes out from
    // the thread that wrote it and the next read starts there too: no hand-off to an I/O
    // thread on the way out, and no I/O thread woken for a write that is already done.
    // Only a reply the socket buffer cannot take at once finishes on the strand.
    void sendResponse(std::shared_ptr<http::response<http::string_body>> response)
    {
        std::lock_guard lock(m_socketMutex);
        if (m_closed) return;
        const bool keepAlive = response->keep_alive();
        // The content timeout covers the write too: a peer that stops reading is dropped.
        m_setDeadline(m_core->config.contentTimeout);
        auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
        beast::error_code ec;
        while (!ec && !serializer->is_done()) http::write_some(m_stream.socket(), *serializer, ec);
        if (ec == net::error::would_block || ec == net::error::try_again) {
            http::async_write(m_stream, *serializer,
                              [self = shared_from_this(), response, serializer, keepAlive](beast::error_code ec,
                                                                                           std::size_t) {
                                  if (ec || !keepAlive || self->m_core->stopped.load()) {
                                      self->m_close();
                                      return;
                                  }
                                  self->m_read();
                              });
            return;
        }
        if (ec || !keepAlive || m_core->stopped.load()) {
            m_closeLocked();
            return;
        }
        m_read();
    }

    // The calling thread writes the head, then each chunk `read` gives as soon as the socket
    // takes it; a chunk the socket cannot take at once waits for it there, the lock let go
    // meanwhile so a stop or the sweep can close the connection.
    void sendStreamed(const std::string& head, std::optional<std::uint64_t> length, bool keepAlive,
                      Response::BodyReader read)
    {
        bool ok = m_writeAll(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        std::uint64_t sent = 0;
        if (ok && read) {
            std::vector<std::uint8_t> buffer(64 * 1024);
            while (!length || sent < *length) {
                const std::size_t want =
                    length ? static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *length - sent)) : buffer.size();
                const std::ptrdiff_t n = read(buffer.data(), want);
                if (n <= 0) break;
                const auto count = std::min(static_cast<std::size_t>(n), want);
                if (!m_writeAll(buffer.data(), count)) {
                    ok = false;
                    break;
                }
                sent += count;
            }
        }
        const bool whole = !read || (length && sent == *length);
        // What the body came from is let go before the peer can see the reply end.
        read = nullptr;
        std::lock_guard lock(m_socketMutex);
        if (m_closed) return;
        if (!ok || !whole || !length || !keepAlive || m_core->stopped.load()) {
            m_closeLocked();
            return;
        }
        m_read();
    }

    // Strand of the session: a reply nobody will write.
    void dropReply()
    {
        m_close();
    }

    net::any_io_executor executor() { return m_stream.get_executor(); }
    const std::shared_ptr<Core>& core() const { return m_core; }

private:
    void m_close()
    {
        std::lock_guard lock(m_socketMutex);
        m_closeLocked();
    }

    void m_closeLocked()
    {
        m_closed = true;
        m_deadline.store(0);
        closeSocket(m_stream);
    }

    // Writes all of [data, data + size) from the calling thread; false once the connection
    // closed or failed.
    bool m_writeAll(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            int fd = -1;
            {
                std::lock_guard lock(m_socketMutex);
                if (m_closed || m_core->stopped.load()) return false;
                // The content timeout runs from the last progress: a stalled reader is dropped.
                m_setDeadline(m_core->config.contentTimeout);
                beast::error_code ec;
                const std::size_t n = m_stream.socket().write_some(net::buffer(data, size), ec);
                if (!ec) {
                    data += n;
                    size -= n;
                    continue;
                }
                if (ec != net::error::would_block && ec != net::error::try_again) return false;
                fd = m_stream.socket().native_handle();
            }
            // Bounded, so a connection closed meanwhile is seen at the next turn.
            pollfd waiting{fd, POLLOUT, 0};
            ::poll(&waiting, 1, 200);
        }
        return true;
    }

    void m_setDeadline(std::chrono::milliseconds timeout)
    {
        m_deadline.store((Clock::now() + timeout).time_since_epoch().count(), std::memory_order_relaxed);
    }

    bool m_expired(Clock::time_point now, Clock::duration requestLimit) const
    {
        const auto deadline = m_deadline.load(std::memory_order_relaxed);
        if (deadline != 0 && now.time_since_epoch().count() >= deadline) return true;
        if (m_trusted || !m_readingRequest) return false;
        const auto started = m_readStarted.load(std::memory_order_relaxed);
        return started != 0 && now.time_since_epoch().count() - started >= requestLimit.count();
    }

    void m_read()
    {
        if (m_closed) return;
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_core->config.headerLimit));
        m_parser->body_limit(m_core->config.bodyLimit);
        // Reading one request, the wait for it on a kept-alive connection included.
        m_setDeadline(m_core->config.requestTimeout);
        m_readStarted.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        m_readingRequest = true;
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->m_onRead(ec); });
    }

    void m_onRead(beast::error_code ec)
    {
        m_readingRequest = false;
        if (ec == http::error::body_limit) {
            m_tooLarge();
            return;
        }
        if (ec) {
            m_close();
            return;
        }
        http::request<http::string_body> req = m_parser->release();
        m_parser.reset();

        const std::string target(req.target());
        const std::size_t question = target.find('?');
        auto request = std::make_shared<Request>();
        request->method = std::string(req.method_string());
        request->path = target.substr(0, question);
        if (question != std::string::npos) request->query = target.substr(question + 1);
        for (const auto& field : req) request->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request->peerAddress = m_peerAddress;

        if (req.find(http::field::upgrade) != req.end()) {
            m_upgrade(std::move(req), std::move(*request));
            return;
        }

        const Core::RouteHandler* handler = m_core->findRoute(request->method, request->path, request->groups);
        if (!handler) {
            ++m_core->unmatched;
            if (!m_core->fallback) {
                // Not a byte for a path or method we do not serve.
                m_close();
                return;
            }
            handler = &*m_core->fallback;
        }
        request->body = std::move(req.body());
        std::shared_ptr<Response> response =
            std::make_shared<ResponseImpl>(shared_from_this(), req.version(), req.keep_alive());
        // A handler that never answers must not hold the connection for ever.
        m_setDeadline(m_core->config.contentTimeout);
        if (handler->second == RouteThread::Io) {
            // On this strand: a reply written now goes out without leaving the thread.
            try {
                handler->first(response, request);
            } catch (...) {
                response->write(500);
            }
            return;
        }
        m_core->runHandler([&handler = handler->first, response = std::move(response), request = std::move(request)] {
            try {
                handler(response, request);
            } catch (...) {
                response->write(500);
            }
        });
    }

    void m_tooLarge()
    {
        auto response = std::make_shared<http::response<http::string_body>>(http::status::payload_too_large, 11);
        response->keep_alive(false);
        response->prepare_payload();
        m_setDeadline(m_core->config.requestTimeout);
        http::async_write(m_stream, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            // Half-close so the peer reads the status before the rest of its body is refused.
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->m_close();
        });
    }

    void m_upgrade(http::request<http::string_body> req, Request request)
    {
        if (!m_core->webSocketPattern || !websocket::is_upgrade(req) ||
            !std::regex_match(request.path, *m_core->webSocketPattern)) {
            ++m_core->unmatched;
            m_close();
            return;
        }
        m_deadline.store(0);
        m_closed = true;  // the socket moves to the WebSocket session
        auto ws = std::make_shared<WebSocketSession>(m_core, std::move(m_stream), std::move(request), std::move(m_slot));
        ws->start(std::move(req));
    }

    std::shared_ptr<Core> m_core;
    // Released with the session, or handed on by an upgrade.
    std::unique_ptr<ConnectionSlot> m_slot;
    beast::tcp_stream m_stream;
    // Steady-clock ticks after which the sweep closes the connection; 0: none.
    std::atomic<Clock::rep> m_deadline{0};
    // When the read of the present request began, for the time-out shortened by the load.
    std::atomic<Clock::rep> m_readStarted{0};
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    const std::string m_peerAddress;
    // Its address was trusted when it was accepted: the load never shortens its time-out.
    const bool m_trusted;
    // Between the strand's closing and a reply written from a handler's thread.
    std::mutex m_socketMutex;
    std::atomic<bool> m_closed{false};
    // A request is being read: a deadline passing now is a peer too slow with its request.
    std::atomic<bool> m_readingRequest{false};
};

ResponseImpl::~ResponseImpl()
{
    if (m_written.load()) return;
    if (m_session->core()->stopped.load()) return;
    net::post(m_session->executor(), [session = m_session] { session->dropReply(); });
}

bool ResponseImpl::write(int status, std::string body, std::vector<std::pair<std::string, std::string>> fields)
{
    if (m_written.exchange(true)) return false;
    if (m_session->core()->stopped.load()) return true;
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), m_version);
    for (auto& [name, value] : fields) response->set(name, value);
    response->body() = std::move(body);
    response->keep_alive(m_keepAlive);
    response->prepare_payload();
    m_session->sendResponse(std::move(response));
    return true;
}

bool ResponseImpl::writeStreamed(int status, std::vector<std::pair<std::string, std::string>> fields,
                                 std::optional<std::uint64_t> length, BodyReader read)
{
    if (m_written.exchange(true)) return false;
    if (m_session->core()->stopped.load()) return true;
    http::response<http::empty_body> head(static_cast<http::status>(status), m_version);
    for (auto& [name, value] : fields) head.set(name, value);
    const bool keepAlive = m_keepAlive && length.has_value();
    if (length) head.content_length(*length);
    head.keep_alive(keepAlive);
    std::ostringstream text;
    text << head.base();
    m_session->sendStreamed(text.str(), length, keepAlive, std::move(read));
    return true;
}

}  // namespace

void HttpServer::Impl::doAccept()
{
    acceptor.async_accept(net::make_strand(ioc), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !self->acceptor.is_open() || self->stopped.load()) return;
            if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
                ec.value() == ENFILE) {
                self->acceptRetry->expires_after(std::chrono::milliseconds(50));
                self->acceptRetry->async_wait([weak = self->weak_from_this()](beast::error_code waited) {
                    const auto core = weak.lock();
                    if (!waited && core && !core->stopped.load()) core->doAccept();
                });
                return;
            }
        } else if (self->stopped.load()) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        } else {
            // Every reply goes out in one write: Nagle's wait for the acknowledgement of its
            // first segments would only hold back the tail of any reply past one segment.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            // Asked of the system once per connection, not once per request.
            const auto endpoint = socket.remote_endpoint(ignored);
            std::string peer = ignored ? std::string() : endpoint.address().to_string();
            // Admitted last: the session made at once then releases what was counted.
            const auto trusted = keepAboveSelectRange(socket) ? self->admitConnection(peer) : std::nullopt;
            if (!trusted) {
                ++self->refused;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
                socket.close(ignored);
            } else {
                std::make_shared<HttpSession>(self, std::move(socket), std::move(peer), *trusted)->start();
            }
        }
        self->doAccept();
    });
}

void HttpServer::Impl::sweepLater()
{
    const auto shortest = std::min(config.requestTimeout, config.contentTimeout);
    const auto interval = std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
    sweeper->expires_after(interval);
    sweeper->async_wait([weak = weak_from_this()](beast::error_code ec) {
        const auto self = weak.lock();
        if (ec || !self || self->stopped.load()) return;
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard lock(self->sessionsMutex);
            live.reserve(self->sessions.size());
            for (auto& [raw, weakSession] : self->sessions)
                if (auto session = weakSession.lock()) live.push_back(std::move(session));
        }
        // Outside the lock: the last reference to a session may go here, and its destructor
        // takes the lock.
        const auto now = Clock::now();
        const auto requestLimit = self->requestLimit();
        for (const auto& session : live) session->closeIfExpired(now, requestLimit);
        live.clear();
        {
            std::lock_guard lock(self->sessionsMutex);
            if (self->sessionsWithDeadlines == 0) {
                self->sweeping = false;
                return;
            }
        }
        self->sweepLater();
    });
}

// ---------------------------------------------------------------------------------------

HttpServer::HttpServer(ServerConfig config) : m_impl(std::make_shared<Impl>(std::move(config))) {}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::addRoute(const std::string& method, const std::string& pattern, Handler handler, RouteThread thread)
{
    auto [it, inserted] = m_impl->routes.try_emplace(pattern);
    if (inserted) {
        it->second.literal = literalPath(pattern);
        if (!it->second.literal) it->second.regex = std::regex(pattern, std::regex::ECMAScript);
        it->second.prefix = literalPrefix(pattern);
    }
    it->second.handlers[method] = {std::move(handler), thread};
}

void HttpServer::runOnPool(std::function<void()> task)
{
    m_impl->runHandler(std::move(task));
}

void HttpServer::setFallback(Handler handler, RouteThread thread)
{
    m_impl->fallback.emplace(std::move(handler), thread);
}

void HttpServer::setWebSocketEndpoint(const std::string& pattern, WebSocketHandlers handlers)
{
    m_impl->webSocketPattern = std::regex(pattern, std::regex::ECMAScript);
    m_impl->webSocketHandlers = std::move(handlers);
}

std::uint16_t HttpServer::start()
{
    Impl& impl = *m_impl;
    if (impl.started.exchange(true)) return impl.port.load();
    beast::error_code ec;
    auto fail = [&](const char* what) {
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        impl.started = false;
        throw std::system_error(ec, what);
    };
    if (impl.config.address.empty()) {
        // Both families on one socket; a system without IPv6 gets IPv4 alone.
        impl.acceptor.open(tcp::v6(), ec);
        if (!ec) impl.acceptor.set_option(net::ip::v6_only(false), ec);
        if (!ec) {
            impl.acceptor.set_option(net::socket_base::reuse_address(true), ec);
            if (!ec) impl.acceptor.bind(tcp::endpoint(tcp::v6(), impl.config.port), ec);
        }
        if (ec) {
            beast::error_code ignored;
            impl.acceptor.close(ignored);
            ec.clear();
            impl.acceptor.open(tcp::v4(), ec);
            if (ec) fail("open");
            impl.acceptor.set_option(net::socket_base::reuse_address(true), ec);
            impl.acceptor.bind(tcp::endpoint(tcp::v4(), impl.config.port), ec);
            if (ec) fail("bind");
        }
    } else {
        const auto address = net::ip::make_address(impl.config.address, ec);
        if (ec) fail("address");
        impl.acceptor.open(address.is_v6() ? tcp::v6() : tcp::v4(), ec);
        if (ec) fail("open");
        impl.acceptor.set_option(net::socket_base::reuse_address(true), ec);
        impl.acceptor.bind(tcp::endpoint(address, impl.config.port), ec);
        if (ec) fail("bind");
    }
    impl.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) fail("listen");
    const auto local = impl.acceptor.local_endpoint(ec);
    if (ec) fail("local endpoint");
    impl.port = local.port();

    impl.handlerPool = std::make_unique<net::thread_pool>(1);
    if (const int more = impl.config.handlerThreads - 1; more > 0)
        impl.handlerStarter = std::thread([core = m_impl, more] {
            // Only this thread adds to the list, and stop reads it once this thread has ended.
            for (int i = 0; i < more && !core->stopped.load(); ++i)
                core->joinedHandlers.emplace_back([core] { core->handlerPool->attach(); });
        });
    impl.sweeper.emplace(impl.ioc);
    impl.acceptRetry.emplace(impl.ioc);
    impl.doAccept();
    for (int i = 0; i < std::max(1, impl.config.ioThreads); ++i)
        impl.ioThreads.emplace_back([core = m_impl] { core->ioc.run(); });
    return impl.port.load();
}

void HttpServer::stop()
{
    Impl& impl = *m_impl;
    if (!impl.started.load() || impl.stopped.exchange(true)) return;

    // Close the listener and every connection on their strands, wait (boundedly) for that,
    // then stop the context so nothing left over can hold a join.
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(impl.sessionsMutex);
        for (auto& [raw, weak] : impl.sessions)
            if (auto session = weak.lock()) live.push_back(std::move(session));
    }
    auto pending = std::make_shared<std::atomic<std::size_t>>(live.size() + 1);
    auto doneMutex = std::make_shared<std::mutex>();
    auto doneCondition = std::make_shared<std::condition_variable>();
    auto done = [pending, doneMutex, doneCondition] {
        if (pending->fetch_sub(1) == 1) {
            std::lock_guard lock(*doneMutex);
            doneCondition->notify_all();
        }
    };
    net::post(impl.ioc, [core = m_impl, done] {
        beast::error_code ignored;
        core->acceptor.close(ignored);
        done();
    });
    for (auto& session : live) session->closeFromStop(done);
    live.clear();
    auto finish = [core = m_impl, pending, doneMutex, doneCondition] {
        {
            std::unique_lock lock(*doneMutex);
            doneCondition->wait_for(lock, std::chrono::seconds(2), [&] { return pending->load() == 0; });
        }
        if (core->handlerPool) core->handlerPool->join();
        // A thread that joins the pool after the join returns at once.
        if (core->handlerStarter.joinable()) core->handlerStarter.join();
        for (auto& thread : core->joinedHandlers) thread.join();
        core->joinedHandlers.clear();
        core->ioc.stop();
        for (auto& thread : core->ioThreads)
            if (thread.joinable()) thread.join();
        core->ioThreads.clear();
        // What the stop left queued holds connections (and through them this object): run it
        // out now that every socket is closed, so nothing keeps the other alive.
        core->ioc.restart();
        core->ioc.poll();
    };
    // A handler that let go of the server's last owner (or stopped it) runs on a thread the
    // joins would wait for, its own included: they go to the pool, which holds the state
    // until every thread is done, once that handler has returned.
    if (impl.onOwnThread())
        Dispatch::runAsync(std::move(finish));
    else
        finish();
}

std::uint16_t HttpServer::port() const
{
    return m_impl->port.load();
}

std::uint64_t HttpServer::unmatchedCount() const
{
    return m_impl->unmatched.load();
}

std::size_t HttpServer::openConnections() const
{
    return m_impl->connectionCount();
}

void HttpServer::trustPeer(const std::string& address)
{
    m_impl->trust(address);
}

std::uint64_t HttpServer::refusedCount() const
{
    return m_impl->refused.load();
}

std::uint64_t HttpServer::timedOutCount() const
{
    return m_impl->timedOut.load();
}

}  // namespace Corvelane::Platform::Web
