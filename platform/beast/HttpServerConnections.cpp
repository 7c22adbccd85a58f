// SPDX-License-Identifier: GPL-3.0-or-later
// The server's connections: the accept loop, each HTTP session and its responses, the upgrade
// to a WebSocket session, and the sweep that closes connections past their deadlines.

#include "platform/beast/HttpServer.h"

#include "platform/beast/HttpServerImpl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <regex>
#include <sstream>

namespace Corvelane::Platform::Web {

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

// The address of ours a connection came to; an IPv4 peer on a socket of both families
// reached an IPv4 address.
std::string localAddressOf(tcp::socket& socket)
{
    beast::error_code ec;
    auto address = socket.local_endpoint(ec).address();
    if (ec) return {};
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

// 0 when the head frames its body one way only; otherwise the status that refuses it. Only
// the chunked coding is understood; a length beside any coding, or a second length, is never
// believed.
int framingFault(const http::request_parser<http::string_body>::value_type& head)
{
    bool coded = false;
    std::vector<std::string> codings;
    for (const auto& field : head) {
        if (field.name() != http::field::transfer_encoding) continue;
        coded = true;
        const std::string value(field.value());
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t end = value.find(',', start);
            if (end == std::string::npos) end = value.size();
            std::string token = value.substr(start, end - start);
            const auto first = token.find_first_not_of(" \t");
            const auto last = token.find_last_not_of(" \t");
            token = first == std::string::npos ? std::string() : token.substr(first, last - first + 1);
            for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!token.empty()) codings.push_back(token);
            start = end + 1;
        }
    }
    // Two lengths, even equal ones, are refused: a peer between us and the client may have
    // read another of them.
    if (head.count(http::field::content_length) > 1) return 400;
    if (!coded) return 0;
    if (head.count(http::field::content_length) != 0) return 400;
    if (codings.empty() || codings.back() != "chunked") return 400;
    if (std::count(codings.begin(), codings.end(), "chunked") != 1) return 400;
    return codings.size() == 1 ? 0 : 501;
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
          m_stream(std::move(socket)), m_peerAddress(std::move(peer)), m_localAddress(localAddressOf(m_stream.socket())),
          m_trusted(trusted)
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
        // The head first: what it says decides whether a byte of the body is read.
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->m_onHead(ec); });
    }

    void m_onHead(beast::error_code ec)
    {
        if (ec) return m_readFailed(ec);
        const auto& head = m_parser->get();
        if (const int status = framingFault(head)) return m_refuse(status);
        const std::string target(head.target());
        const std::size_t question = target.find('?');
        auto request = std::make_shared<Request>();
        request->method = std::string(head.method_string());
        request->path = target.substr(0, question);
        if (question != std::string::npos) request->query = target.substr(question + 1);
        for (const auto& field : head) request->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request->peerAddress = m_peerAddress;
        request->localAddress = m_localAddress;
        if (m_core->gate) {
            int status = 0;
            try {
                status = m_core->gate(*request);
            } catch (...) {
                status = 500;
            }
            if (status != 0) return m_refuse(status);
        }
        m_pending = std::move(request);
        if (m_parser->is_done()) return m_onRead({});
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->m_onRead(ec); });
    }

    void m_readFailed(beast::error_code ec)
    {
        m_readingRequest = false;
        m_pending.reset();
        if (ec == http::error::body_limit) return m_refuse(413);
        // A length that is no number, two that differ, or a length beside a coding: the
        // body's end cannot be known, nor where a next request would start.
        if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding) return m_refuse(400);
        m_close();
    }

    void m_onRead(beast::error_code ec)
    {
        if (ec) return m_readFailed(ec);
        m_readingRequest = false;
        http::request<http::string_body> req = m_parser->release();
        m_parser.reset();
        std::shared_ptr<Request> request = std::move(m_pending);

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

    // Answers `status` without reading on, then closes: nothing more of this connection is
    // read as a request.
    void m_refuse(int status)
    {
        m_readingRequest = false;
        m_pending.reset();
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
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
    // The request whose head was read and let on, while its body is read.
    std::shared_ptr<Request> m_pending;
    const std::string m_peerAddress;
    const std::string m_localAddress;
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

}  // namespace Corvelane::Platform::Web
