// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FloodPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Corvelane::Testing {

namespace {

using FloodClock = std::chrono::steady_clock;

// The most a FloodingClient sends: far past every cap, and a bound on what a test costs the
// machine when a server does read it all.
constexpr std::uint64_t kFloodSendLimit = 64ull << 20;
constexpr const char* kFloodDeclared = "1073741824";

const std::string& floodFiller()
{
    static const std::string filler(64 * 1024, 'a');
    return filler;
}

// Waits for `events` on `fd` at most `ms`; the events that came (0 on time-out).
short floodPoll(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? p.revents : 0;
    }
}

}  // namespace

std::size_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::size_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

const char* floodAnswerName(FloodAnswer answer)
{
    switch (answer) {
    case FloodAnswer::declaredHuge: return "a body declared 1 GB";
    case FloodAnswer::chunked: return "chunks without end";
    case FloodAnswer::untilClose: return "a body without length or end";
    case FloodAnswer::trickle: return "a byte every 100 ms";
    case FloodAnswer::silent: return "no answer";
    }
    return "?";
}

FloodingHost::FloodingHost(FloodAnswer answer, const std::string& address) : m_answer(answer), m_address(address)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
    socklen_t size = sizeof bound;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || ::listen(m_listener, 64) != 0)
        return;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &size);
    m_port = ntohs(bound.sin_port);
    m_acceptor = std::thread([this] {
        for (;;) {
            if (!(floodPoll(m_listener, POLLIN, 100) & POLLIN)) {
                if (m_stopping)
                    return;
                continue;
            }
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_stopping) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            if (fd < 0)
                continue;
            std::lock_guard lock(m_mutex);
            ++m_accepted;
            m_open.push_back(fd);
            m_connections.emplace_back([this, fd] { m_serve(fd); });
            m_changed.notify_all();
        }
    });
}

FloodingHost::~FloodingHost()
{
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string FloodingHost::url(const std::string& path) const
{
    return "http://" + m_address + ":" + std::to_string(m_port) + path;
}

std::size_t FloodingHost::accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

std::size_t FloodingHost::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

bool FloodingHost::waitForAccepted(std::size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_accepted >= count; });
}

bool FloodingHost::waitForAllEnded(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_ended >= m_accepted; });
}

void FloodingHost::m_serve(int fd)
{
    // The request's head, then the answer; the connection is ours until its peer closes it.
    std::string head;
    bool peerClosed = false;
    while (!m_stopping && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (!(floodPoll(fd, POLLIN, 100) & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            peerClosed = true;
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    std::string path;
    if (const auto space = head.find(' '); space != std::string::npos)
        path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    if (!path.empty()) {
        std::lock_guard lock(m_mutex);
        PathCount& count = m_paths[path];
        ++count.requests;
        ++count.open;
        // Open at once as the peer has them: on a loaded machine the thread serving a
        // connection its peer closed may notice only after the peer's next request came.
        const auto peerStillHolds = [](int other) {
            pollfd p{other, POLLRDHUP, 0};
            return ::poll(&p, 1, 0) == 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR));
        };
        const auto held = static_cast<std::size_t>(std::count_if(count.serving.begin(), count.serving.end(), peerStillHolds));
        count.serving.push_back(fd);
        count.most = std::max(count.most, held + 1);
        m_changed.notify_all();
    }
    const auto sendAll = [&](const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (m_stopping)
                return false;
            const short ready = floodPoll(fd, POLLOUT, 100);
            if (ready & (POLLERR | POLLHUP))
                return false;
            if (!(ready & POLLOUT))
                continue;
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    };
    // Whether the peer closed the connection (what it sends meanwhile is dropped).
    const auto peerGone = [&](int ms) {
        if (!(floodPoll(fd, POLLIN, ms) & (POLLIN | POLLHUP | POLLERR)))
            return false;
        char buffer[4096];
        return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
    };
    if (!peerClosed && !m_stopping) {
        switch (m_answer) {
        case FloodAnswer::declaredHuge:
            peerClosed = !sendAll(std::string("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ") +
                                  kFloodDeclared + "\r\n\r\n<root>");
            while (!peerClosed && !m_stopping)
                peerClosed = !sendAll(floodFiller());
            break;
        case FloodAnswer::chunked: {
            peerClosed = !sendAll("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", floodFiller().size());
            const std::string chunk = size + floodFiller() + "\r\n";
            while (!peerClosed && !m_stopping)
                peerClosed = !sendAll(chunk);
            break;
        }
        case FloodAnswer::untilClose:
            peerClosed = !sendAll("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<root>");
            while (!peerClosed && !m_stopping)
                peerClosed = !sendAll(floodFiller());
            break;
        case FloodAnswer::trickle:
            peerClosed = !sendAll("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n");
            while (!peerClosed && !m_stopping)
                peerClosed = !sendAll("a") || peerGone(100);
            break;
        case FloodAnswer::silent:
            while (!peerClosed && !m_stopping)
                peerClosed = peerGone(100);
            break;
        }
    }
    if (!path.empty()) {
        // Out of the count before the descriptor can be reused by another connection.
        std::lock_guard lock(m_mutex);
        auto& serving = m_paths[path].serving;
        serving.erase(std::remove(serving.begin(), serving.end(), fd), serving.end());
    }
    ::close(fd);
    std::lock_guard lock(m_mutex);
    if (!path.empty())
        --m_paths[path].open;
    if (peerClosed)
        ++m_ended;
    m_changed.notify_all();
}

std::size_t FloodingHost::requestsFor(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_paths.find(path);
    return found == m_paths.end() ? 0 : found->second.requests;
}

std::size_t FloodingHost::mostAtOnce(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_paths.find(path);
    return found == m_paths.end() ? 0 : found->second.most;
}

bool FloodingHost::waitForRequest(const std::string& path, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] {
        const auto found = m_paths.find(path);
        return found != m_paths.end() && found->second.requests > 0;
    });
}

const char* floodRequestName(FloodRequest request)
{
    switch (request) {
    case FloodRequest::declaredHuge: return "a body declared 1 GB";
    case FloodRequest::chunked: return "chunks without end";
    case FloodRequest::endlessHead: return "header lines without end";
    case FloodRequest::slowHead: return "a head at a byte every 100 ms";
    case FloodRequest::slowBody: return "a body at a byte every 100 ms";
    }
    return "?";
}

FloodingClient::FloodingClient(const std::string& address, std::uint16_t port, const std::string& method,
                               const std::string& target, FloodRequest request, std::chrono::milliseconds quiet)
{
    m_fd = ::socket(address.find(':') == std::string::npos ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int connected = -1;
    if (address.find(':') == std::string::npos) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &to.sin6_addr);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (connected != 0) {
        m_closedByServer = true;
        m_ended = true;
        return;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    const std::string host = (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" + std::to_string(port);
    m_thread = std::thread([this, method, target, request, quiet, host] {
        m_run(method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n", target, request, quiet);
    });
}

FloodingClient::~FloodingClient()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FloodingClient::stop()
{
    m_stopping = true;
}

bool FloodingClient::waitForEnd(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_ended; });
}

bool FloodingClient::waitForSent(std::uint64_t bytes, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, bound, [&] { return m_ended || m_sent.load() >= bytes; });
    return m_sent.load() >= bytes;
}

std::string FloodingClient::reply() const
{
    std::lock_guard lock(m_mutex);
    return m_reply;
}

void FloodingClient::m_run(const std::string& firstLines, const std::string& /*target*/, FloodRequest request,
                           std::chrono::milliseconds quiet)
{
    std::string pending = firstLines;
    bool slow = false;
    switch (request) {
    case FloodRequest::declaredHuge: pending += std::string("Content-Length: ") + kFloodDeclared + "\r\n\r\n"; break;
    case FloodRequest::chunked: pending += "Transfer-Encoding: chunked\r\n\r\n"; break;
    case FloodRequest::endlessHead: break;
    case FloodRequest::slowHead:
        pending += "X-Slow: ";
        slow = true;
        break;
    case FloodRequest::slowBody:
        pending += "Content-Length: 100000\r\n\r\n";
        slow = true;
        break;
    }
    std::string chunk;
    {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", floodFiller().size());
        chunk = size + floodFiller() + "\r\n";
    }
    const std::string headLine = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    auto lastProgress = FloodClock::now();
    auto nextSlowByte = FloodClock::now();
    bool firstSent = false;
    bool closed = false;
    while (!m_stopping && !closed) {
        if (pending.empty() && (!slow || !firstSent)) {
            switch (request) {
            case FloodRequest::declaredHuge:
            case FloodRequest::slowBody:
            case FloodRequest::slowHead: pending = floodFiller(); break;
            case FloodRequest::chunked: pending = chunk; break;
            case FloodRequest::endlessHead: pending = headLine; break;
            }
        }
        const bool wantWrite = !pending.empty() && (!slow || !firstSent || FloodClock::now() >= nextSlowByte) &&
                               m_sent.load() < kFloodSendLimit;
        const short ready = floodPoll(m_fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), slow ? 20 : 100);
        if (ready & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                if (m_reply.size() < 65536)
                    m_reply.append(buffer, static_cast<std::size_t>(n));
                m_changed.notify_all();
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                closed = true;
                break;
            }
        }
        if (wantWrite && (ready & POLLOUT)) {
            // Slow: the head at once, then a byte at a time.
            const std::size_t size = slow && firstSent ? 1 : pending.size();
            const ssize_t n = ::send(m_fd, pending.data(), size, MSG_NOSIGNAL);
            if (n > 0) {
                pending.erase(0, static_cast<std::size_t>(n));
                if (!firstSent && pending.empty())
                    firstSent = true;
                if (slow && firstSent) {
                    nextSlowByte = FloodClock::now() + std::chrono::milliseconds(100);
                    if (pending.empty())
                        pending = "a";
                }
                lastProgress = FloodClock::now();
                m_sent += static_cast<std::uint64_t>(n);
                std::lock_guard lock(m_mutex);
                m_changed.notify_all();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                closed = true;
                break;
            }
        }
        // A server that takes nothing more and keeps the connection: the send ends there.
        if (!slow && FloodClock::now() - lastProgress > quiet)
            break;
        if (m_sent.load() >= kFloodSendLimit && !(ready & POLLIN) && FloodClock::now() - lastProgress > quiet)
            break;
    }
    // A send that failed on the server's close may have come before its answer was read:
    // the answer waits in the socket all the same, and is the reply.
    if (closed) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::lock_guard lock(m_mutex);
            if (m_reply.size() < 65536)
                m_reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    m_closedByServer = closed;
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

bool announceUpnpRootDevice(const std::string& from, const std::string& location, const std::string& udn)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    in_addr outgoing = local.sin_addr;
    const unsigned char ttl = 2;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    const std::string message = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " +
                                location + "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 test/1\r\nUSN: " +
                                udn + "::upnp:rootdevice\r\n\r\n";
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    ok = ok && ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) ==
                   static_cast<ssize_t>(message.size());
    ::close(fd);
    return ok;
}

}  // namespace Corvelane::Testing
