// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/UpnpListenerGate.h"

#include "platform/beast/HttpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace Corvelane::Platform {

namespace {

using GateClock = std::chrono::steady_clock;

// The library's answers are a status line and a few fields.
constexpr std::size_t kGateMaxAnswerBytes = 64 * 1024;

std::system_error gateError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

std::uint16_t gatePortOf(int fd, int* family = nullptr)
{
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    if (family)
        *family = local.ss_family;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

bool gateWait(int fd, short events, GateClock::time_point deadline, int abortFd)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - GateClock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
        const int n = ::poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && !(abortFd >= 0 && fds[1].revents != 0);
    }
}

std::string gateLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The library's answer read to its close and given to the peer: its status, fields and body.
void gateAnswer(const std::shared_ptr<Web::Response>& response, const std::string& answer)
{
    const auto headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos || answer.compare(0, 5, "HTTP/") != 0) {
        response->write(502);
        return;
    }
    const auto firstEnd = answer.find("\r\n");
    const auto space = answer.find(' ');
    int status = 0;
    if (space == std::string::npos || space > firstEnd ||
        std::from_chars(answer.data() + space + 1, answer.data() + firstEnd, status).ec != std::errc() || status < 100 ||
        status > 599) {
        response->write(502);
        return;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = firstEnd + 2;
    while (at < headEnd) {
        const auto end = answer.find("\r\n", at);
        const std::string_view line(answer.data() + at, end - at);
        at = end + 2;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name(line.substr(0, colon));
        const std::string lower = gateLower(name);
        // The server frames the answer itself.
        if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection")
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        fields.emplace_back(name, std::string(value));
    }
    response->write(status, answer.substr(headEnd + 4), std::move(fields));
}

}  // namespace

struct UpnpListenerGate::Door {
    std::uint16_t publicPort = 0;
    std::uint16_t innerPort = 0;
    std::unique_ptr<Web::HttpServer> server;
};

namespace {

// Passes one request on to the library's listener at 127.0.0.1:`innerPort` and the answer
// back; gives up at the time-out or once `abortFd` is readable (the gate stops).
void gatePassOn(const std::shared_ptr<Web::Response>& response, const Web::Request& request, std::uint16_t innerPort,
                std::chrono::milliseconds timeout, int abortFd)
{
    const auto deadline = GateClock::now() + timeout;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        response->write(503);
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in inner{};
    inner.sin_family = AF_INET;
    inner.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    inner.sin_port = htons(innerPort);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&inner), sizeof inner) != 0) {
        int error = errno;
        if (error == EINPROGRESS && gateWait(fd, POLLOUT, deadline, abortFd)) {
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error != 0) {
            response->write(503);
            return;
        }
    }
    std::string message = request.method + " " + request.path + (request.query.empty() ? "" : "?" + request.query) +
                          " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        const std::string lower = gateLower(name);
        if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection")
            continue;
        message += name + ": " + value + "\r\n";
    }
    message += "Content-Length: " + std::to_string(request.body.size()) + "\r\nConnection: close\r\n\r\n" + request.body;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && gateWait(fd, POLLOUT, deadline, abortFd))
            continue;
        response->write(503);
        return;
    }
    std::string answer;
    char buffer[8192];
    for (;;) {
        if (!gateWait(fd, POLLIN, deadline, abortFd)) {
            response->write(504);
            return;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() > kGateMaxAnswerBytes) {
            response->write(502);
            return;
        }
    }
    gateAnswer(response, answer);
}

}  // namespace

UpnpListenerGate::UpnpListenerGate(const std::vector<int>& descriptors, UpnpListenerGateConfig config)
    : m_abort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_abort < 0)
        throw gateError("eventfd");
    for (const int libraryFd : descriptors) {
        auto door = std::make_unique<Door>();
        door->publicPort = gatePortOf(libraryFd);
        // The library's listener under a descriptor of ours: the port stays open throughout.
        const int publicFd = ::fcntl(libraryFd, F_DUPFD_CLOEXEC, 3);
        if (publicFd < 0)
            throw gateError("dup");
        const int innerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in inner{};
        inner.sin_family = AF_INET;
        inner.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (innerFd < 0 || ::bind(innerFd, reinterpret_cast<const sockaddr*>(&inner), sizeof inner) != 0 ||
            ::listen(innerFd, 64) != 0) {
            const auto error = gateError("inner listener");
            ::close(publicFd);
            if (innerFd >= 0)
                ::close(innerFd);
            throw error;
        }
        door->innerPort = gatePortOf(innerFd);
        Web::ServerConfig server;
        server.listeningSocket = publicFd;
        server.handlerThreads = std::max(1, config.requestThreads);
        server.requestTimeout = config.requestTimeout;
        server.contentTimeout = config.answerTimeout + std::chrono::seconds(1);
        server.headerLimit = config.headerLimit;
        server.bodyLimit = config.bodyLimit;
        server.connectionsPerPeer = config.connectionsPerPeer;
        server.maxConnections = config.maxConnections;
        door->server = std::make_unique<Web::HttpServer>(server);
        const std::uint16_t innerPort = door->innerPort;
        const int abortFd = m_abort;
        const auto timeout = config.answerTimeout;
        door->server->setFallback([innerPort, timeout, abortFd](std::shared_ptr<Web::Response> response,
                                                                std::shared_ptr<Web::Request> request) {
            gatePassOn(response, *request, innerPort, timeout, abortFd);
        });
        try {
            door->server->start();
        } catch (...) {
            ::close(innerFd);
            throw;
        }
        // From here on the library accepts only what the server passes on. It may still be
        // waiting on its old listener: a connection of ours ends any such wait at once.
        const int swapped = ::dup3(innerFd, libraryFd, O_CLOEXEC);
        ::close(innerFd);
        if (swapped < 0)
            throw gateError("dup3");
        const int poke = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (poke >= 0) {
            inner.sin_port = htons(innerPort);
            (void)::connect(poke, reinterpret_cast<const sockaddr*>(&inner), sizeof inner);
            ::close(poke);
        }
        m_doors.push_back(std::move(door));
    }
}

UpnpListenerGate::~UpnpListenerGate()
{
    stop();
    if (m_abort >= 0)
        ::close(m_abort);
}

void UpnpListenerGate::stop()
{
    if (m_abort >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_abort, &one, sizeof one);
    }
    for (auto& door : m_doors)
        door->server->stop();
}

std::vector<std::uint16_t> UpnpListenerGate::ports() const
{
    std::vector<std::uint16_t> out;
    for (const auto& door : m_doors)
        out.push_back(door->publicPort);
    return out;
}

std::vector<int> listeningTcpSockets(const std::vector<std::uint16_t>& ports)
{
    std::vector<int> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return out;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        int fd = -1;
        const std::string_view name(entry->d_name);
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc() || fd == own)
            continue;
        int type = 0, listening = 0;
        socklen_t size = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
            continue;
        size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
            continue;
        int family = 0;
        const std::uint16_t port = gatePortOf(fd, &family);
        if (family != AF_INET && family != AF_INET6)
            continue;
        if (ports.empty() || std::find(ports.begin(), ports.end(), port) != ports.end())
            out.push_back(fd);
    }
    ::closedir(dir);
    return out;
}

}  // namespace Corvelane::Platform
