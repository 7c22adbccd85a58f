// SPDX-License-Identifier: GPL-3.0-or-later
// What the server's files share: the state behind HttpServer (its threads, routes, caps and
// connection table) and the base of the connections that table holds.
#pragma once

#include "platform/beast/HttpServer.h"

// g++ 12 needs <utility> ahead of Asio.
#include <utility>

#include <pthread.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Corvelane::Platform::Web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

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

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    explicit Impl(ServerConfig c) : config(std::move(c)), acceptor(ioc) {}

    ServerConfig config;
    net::io_context ioc;
    tcp::acceptor acceptor;
    std::unique_ptr<net::thread_pool> handlerPool;
    // The pool starts with one thread of its own; each further one, up to the configured
    // number, joins it when a task comes that no thread is free for. A server at rest (the
    // program's, most of its life) holds one handler thread where it held fifty, which every
    // start made and every exit ended. Joined after the pool has been.
    std::mutex handlersMutex;
    std::vector<std::thread> joinedHandlers;
    std::atomic<int> handlerThreads{0};
    // Tasks posted to the pool and not yet ended: more of them than threads makes another.
    std::shared_ptr<std::atomic<int>> unfinishedTasks = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> ioThreads;
    // Ordered by the pattern's text, as the table is walked.
    std::map<std::string, Route> routes;
    std::optional<std::regex> webSocketPattern;
    std::optional<std::pair<Handler, RouteThread>> fallback;
    HttpServer::RequestGate gate;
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
        // The count is the task's own: a task that lets go of the server's last owner still
        // ends its count after it returned.
        const int waiting = unfinishedTasks->fetch_add(1) + 1;
        if (waiting > handlerThreads.load()) addHandlerThread();
        net::post(*handlerPool, [unfinished = unfinishedTasks, task = std::forward<F>(task)]() mutable {
            struct Ended {
                std::atomic<int>& count;
                ~Ended() { count.fetch_sub(1); }
            } ended{*unfinished};
            task();
        });
    }

    // Named so that a look at the process (top -H, a debugger) tells them from the rest.
    static void nameHandlerThread() { pthread_setname_np(pthread_self(), "http handler"); }

    // One more thread for the pool, unless it has its number or the server is stopping.
    void addHandlerThread()
    {
        std::lock_guard lock(handlersMutex);
        const int now = handlerThreads.load();
        if (stopped.load() || now >= config.handlerThreads || unfinishedTasks->load() <= now) return;
        joinedHandlers.emplace_back([pool = handlerPool.get()] {
            nameHandlerThread();
            pool->attach();
        });
        handlerThreads.store(now + 1);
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

}  // namespace Corvelane::Platform::Web
