// SPDX-License-Identifier: GPL-3.0-or-later
// The server's own face: its routes, start and stop, its counters, and the reading of a
// request's form fields, percent escapes and headers.

#include "platform/beast/HttpServer.h"

#include "platform/beast/HttpServerImpl.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <system_error>

namespace Corvelane::Platform::Web {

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

void HttpServer::setRequestGate(RequestGate gate)
{
    m_impl->gate = std::move(gate);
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
    if (impl.config.listeningSocket >= 0) {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (::getsockname(impl.config.listeningSocket, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            ec.assign(errno, boost::system::system_category());
            fail("listening socket");
        }
        impl.acceptor.assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), impl.config.listeningSocket, ec);
        if (ec) fail("listening socket");
    } else if (impl.config.address.empty()) {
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
    impl.handlerThreads = 1;
    // The pool's own thread is its only one yet: this runs there.
    net::post(*impl.handlerPool, [] { Impl::nameHandlerThread(); });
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
        // A thread that joins the pool after the join returns at once; none is added once the
        // list is taken, as the server is stopping.
        std::vector<std::thread> joined;
        {
            std::lock_guard lock(core->handlersMutex);
            joined.swap(core->joinedHandlers);
        }
        for (auto& thread : joined) thread.join();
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
