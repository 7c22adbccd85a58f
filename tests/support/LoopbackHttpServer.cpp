// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/PeerProgram.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Corvelane::Testing {

namespace {

// Runs a scripted HTTP server on a free loopback port, with helpers that build replies and client
// sockets. An acceptor thread gives each connection a thread of its own, which does the TLS
// handshake if there is a context, then reads requests, records them, calls the handler and plays
// the reply's stalls, pacing or cuts. The socket list, the request record and the counters are
// shared between threads under m_mutex. Destruction stops the acceptor first, then wakes and joins
// the connection threads.
const char* reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 206: return "Partial Content";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// One connection's bytes, plain or through TLS.
struct Channel {
    int fd;
    SSL* tls;

    // An orderly end reads as 0 on a plain socket and as -1 through TLS, so callers must test for
    // n <= 0 rather than tell the two apart.
    ssize_t receive(char* buffer, std::size_t size) const
    {
        if (tls) {
            const int n = SSL_read(tls, buffer, static_cast<int>(size));
            return n > 0 ? n : -1;
        }
        return ::recv(fd, buffer, size, 0);
    }

    bool sendAll(const char* data, std::size_t size) const
    {
        while (size > 0) {
            // MSG_NOSIGNAL covers the plain path only; SSL_write has no such flag and relies on
            // the signal mask set in m_answer.
            const ssize_t n = tls ? SSL_write(tls, data, static_cast<int>(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

// Decides from the reply's own head whether m_exchange goes on to another request. The match
// ignores case but expects exactly one blank after the colon.
bool closesConnection(const std::string& head)
{
    std::string lowered = head;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return lowered.find("connection: close") != std::string::npos;
}

}  // namespace

LoopbackReply LoopbackReply::make(int status, std::string body, std::string contentType, std::string extraHeaders)
{
    LoopbackReply reply;
    // The length is taken here, before the body is moved away below. Each of `extraHeaders` must
    // end in "\r\n"; m_exchange adds the blank line that closes the head.
    reply.head = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\nContent-Type: " + contentType +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders;
    reply.body = std::move(body);
    return reply;
}

// Leaving out "Connection: close" is what keeps the connection: closesConnection then finds
// nothing and m_exchange loops. The client finds the end of the body by its Content-Length.
LoopbackReply LoopbackReply::keepAlive(int status, std::string body, std::string contentType, std::string extraHeaders)
{
    LoopbackReply reply;
    reply.head = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\nContent-Type: " + contentType +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders;
    reply.body = std::move(body);
    return reply;
}

LoopbackTls makeLoopbackCertificate(const std::string& folder, const std::string& name)
{
    LoopbackTls tls{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
    // A P-256 key: made in milliseconds, where an RSA key of 2048 bits takes a quarter of a second
    // of CPU, and the suites make one for each of some two hundred tests.
    const PeerResult result = runPeer({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes", "-days", "2",
                                       "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                       "-keyout", tls.keyFile, "-out", tls.certificateFile});
    if (result.exitStatus != 0) throw std::runtime_error("openssl req failed: " + result.errors);
    return tls;
}

LoopbackReply LoopbackReply::redirect(int status, const std::string& location)
{
    return make(status, "moved", "text/plain", "Location: " + location + "\r\n");
}

LoopbackReply LoopbackReply::silence()
{
    // The head can stay empty because m_exchange looks at `hang` before it sends anything.
    LoopbackReply reply;
    reply.hang = true;
    return reply;
}

// An SSL object takes its certificate from the context when it is created, so connections already
// running keep the old one. The lock keeps the change apart from SSL_new in m_answer. A server
// made without TLS has no context and throws here.
void LoopbackHttpServer::useCertificate(const LoopbackTls& tls)
{
    std::lock_guard lock(m_mutex);
    auto* context = static_cast<SSL_CTX*>(m_tlsContext);
    if (!context || SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test certificate");
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_start();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, LoopbackTls tls) : m_handler(std::move(handler))
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The destructor does not run for a constructor that throws, so the context is freed here.
        if (context) SSL_CTX_free(context);
        throw std::runtime_error("cannot load the test certificate");
    }
    // Must be set before m_start, since the threads it leads to read this pointer to choose
    // between TLS and plain.
    m_tlsContext = context;
    m_start();
}

void LoopbackHttpServer::m_start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers can
    // run side by side.
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0)
        throw std::runtime_error("bind or listen failed");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, when the socket already listens and m_port is known: a client can connect as
    // soon as the constructor returns.
    m_acceptor = std::thread([this] { m_serve(); });
}

// The order matters. Joining the acceptor first means no connection can be added afterwards;
// shutting the open sockets down then wakes threads blocked in a read, and the context is freed
// once no thread uses it. A handler or `resumeWhen` that never returns would keep the join
// waiting.
LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listener);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_openSockets) ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so they can be joined without the lock, which m_answer needs
        // in order to finish.
        connections.swap(m_connections);
    }
    for (auto& t : connections) t.join();
    if (m_tlsContext) SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return (m_tlsContext ? "https://" : "http://") + hostAndPort() + path;
}

std::string LoopbackHttpServer::hostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

bool LoopbackHttpServer::waitForConnectionsEnded(std::size_t count, std::chrono::seconds bound) const
{
    std::unique_lock lock(m_mutex);
    // The count runs from the server's start, so connections that ended before this call count
    // too.
    return m_endedChanged.wait_for(lock, bound, [&] { return m_ended >= count; });
}

std::size_t LoopbackHttpServer::connectionsAccepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

std::vector<LoopbackRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::m_serve()
{
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        // The 100 ms limit makes an idle acceptor look at m_stopping again.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A reply of several TLS records must not wait for the client's delayed
        // acknowledgement of the first ones before its last segment goes out.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        std::lock_guard lock(m_mutex);
        // Listed before its thread starts, so that the destructor can reach the socket and
        // m_answer finds the entry to remove.
        m_openSockets.push_back(fd);
        ++m_accepted;
        m_connections.emplace_back([this, fd] { m_answer(fd); });
    }
}

void LoopbackHttpServer::m_answer(int fd)
{
    // TLS writes to a client that has gone fail with EPIPE instead of ending the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread alone.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* tls = nullptr;
    if (m_tlsContext) {
        {
            // Pairs with the lock in useCertificate, so a connection never starts with a
            // half-replaced certificate and key.
            std::lock_guard lock(m_mutex);
            tls = SSL_new(static_cast<SSL_CTX*>(m_tlsContext));
        }
        SSL_set_fd(tls, fd);
        if (SSL_accept(tls) != 1) {
            SSL_free(tls);
            tls = nullptr;
            ERR_clear_error();
            ::shutdown(fd, SHUT_RDWR);
            // A failed handshake leaves m_ended alone, though the acceptor has already counted the
            // connection in m_accepted.
            std::lock_guard lock(m_mutex);
            m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), fd), m_openSockets.end());
            ::close(fd);
            return;
        }
    }
    const bool reset = m_exchange(fd, tls);
    if (tls) {
        // A reset connection skips the TLS closing message, so the client sees no orderly end.
        if (!reset)
            SSL_shutdown(tls);
        SSL_free(tls);
    }
    if (reset) {
        // No FIN first: a zero linger makes the close send the reset alone.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    // The entry is removed and the descriptor closed under one lock. Otherwise the system could
    // reuse the number for a new connection while the old entry still stood in the list.
    std::lock_guard lock(m_mutex);
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), fd), m_openSockets.end());
    ::close(fd);
    ++m_ended;
    m_endedChanged.notify_all();
}

// Serves requests in turn until the reply, the client or the server's stop ends the connection.
// Only a `closeAfter` reply can return true, through its `resetOnClose`.
bool LoopbackHttpServer::m_exchange(int fd, void* tls)
{
    const Channel channel{fd, static_cast<SSL*>(tls)};
    // Lives across the loop: bytes read past one request are the start of the next.
    std::string data;
    char buffer[4096];
    for (;;) {
        std::size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = channel.receive(buffer, sizeof buffer);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        LoopbackRequest request;
        const std::string head = data.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // "GET /a HTTP/1.1" has blanks at 3 and 6, so the target is the two characters from 4 on.
        const auto firstBlank = requestLine.find(' ');
        const auto secondBlank = requestLine.find(' ', firstBlank + 1);
        request.method = requestLine.substr(0, firstBlank);
        request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        // lineEnd stands on the "\r\n" before the next header. The last header has none after it,
        // so find gives npos and the loop ends once that line is stored.
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // A repeated header keeps its last value.
            request.headers[name] = value;
        }
        data.erase(0, headerEnd + 4);
        // Without a Content-Length the body counts as empty.
        std::size_t wanted = 0;
        if (auto length = request.headers.find("content-length"); length != request.headers.end())
            wanted = std::stoul(length->second);
        while (data.size() < wanted) {
            const ssize_t n = channel.receive(buffer, sizeof buffer);
            // A client that stops part-way still has its request recorded and handled, with the
            // shorter body.
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        request.body = data.substr(0, std::min(wanted, data.size()));
        data.erase(0, request.body.size());
        {
            // Recorded before the handler runs, so whoever sees the reply also finds the request.
            // The lock is released first: handlers of several connections may run at once, and one
            // may call requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        const LoopbackReply reply = m_handler(request);
        if (reply.hang) {
            // Reading and discarding is how the thread notices the client's close or the
            // destructor's shutdown.
            while (!m_stopping && channel.receive(buffer, sizeof buffer) > 0) {
            }
            return false;
        }
        if (reply.bytesPerSecond > 0 && !reply.stallAfter && !reply.closeAfter) {
            // Twenty pieces a second, each due at its own time from the head on: a late piece
            // is sent at once and the rate does not drift.
            const std::string head = reply.head + "\r\n";
            if (!channel.sendAll(head.data(), head.size())) return false;
            const auto started = std::chrono::steady_clock::now();
            // At least one byte, or a rate below 20 would give a step of 0 and the loop would not
            // advance.
            const std::size_t piece = std::max<std::size_t>(1, reply.bytesPerSecond / 20);
            for (std::size_t sent = 0; sent < reply.body.size() && !m_stopping; sent += piece) {
                // At 1000 bytes a second a piece is 50 bytes, so a body of 120 goes out as 50, 50
                // and 20 bytes at 0, 50 and 100 ms.
                std::this_thread::sleep_until(started + std::chrono::microseconds(sent * 1000000 / reply.bytesPerSecond));
                if (!channel.sendAll(reply.body.data() + sent, std::min(piece, reply.body.size() - sent))) return false;
            }
            if (m_stopping || closesConnection(reply.head)) return false;
            continue;
        }
        std::string out = reply.head + "\r\n";
        // `stallAfter` wins when both are set. The head is sent unchanged: for a ten-byte body
        // from make() cut at 4, it still promises 10 and the client waits for the other 6.
        const std::optional<std::size_t> cut = reply.stallAfter ? reply.stallAfter : reply.closeAfter;
        const std::size_t bodyBytes = cut ? std::min(*cut, reply.body.size()) : reply.body.size();
        out.append(reply.body, 0, bodyBytes);
        if (!channel.sendAll(out.data(), out.size())) return false;
        if (reply.closeAfter) {
            if (reply.resumeWhen) reply.resumeWhen();
            return reply.resetOnClose;
        }
        // Sends from the cut onwards; if the cut lay at or past the end, nothing is left and the
        // connection carries on as after a full reply.
        if (reply.stallAfter && reply.resumeWhen) {
            reply.resumeWhen();
            if (m_stopping || !channel.sendAll(reply.body.data() + bodyBytes, reply.body.size() - bodyBytes)) return false;
        } else if (reply.stallAfter) {
            // Hold the connection until the client gives up or the server stops.
            while (!m_stopping && channel.receive(buffer, sizeof buffer) > 0) {
            }
            return false;
        }
        if (closesConnection(reply.head)) return false;
    }
}

// For ten bytes and `first` 4 the range reads "bytes 4-9/10" and the Content-Length is 6. `first`
// must lie inside the body; beyond its end substr throws.
LoopbackReply byteRangeReply(const std::string& body, std::size_t first, const std::string& contentType)
{
    return LoopbackReply::make(206, body.substr(first), contentType,
                               "Accept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                                   std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n");
}

// Ten bytes in pieces of 4 give chunks of 4, 4 and 2, then the closing 0. `piece` must be above 0,
// or the loop would not advance.
std::string chunkedBody(const std::string& body, std::size_t piece)
{
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t n = std::min(piece, body.size() - at);
        // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + body.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string icyMetadataBody(const std::string& sound, std::size_t every)
{
    std::string out;
    int block = 0;
    for (std::size_t at = 0; at < sound.size(); at += every) {
        out += sound.substr(at, every);
        // A short last piece ends the body without metadata, while one of exactly `every` bytes
        // still gets its block. Ten bytes with `every` 4 give 4, a title, 4, an empty block, then
        // 2.
        if (at + every > sound.size())
            break;
        std::string meta = block++ % 2 ? "" : "StreamTitle='Ann Vale - Night Train';";
        // Rounds up to whole sixteens: the 37 bytes of the title are padded to 48 and the length
        // byte is 3. An empty block stays empty and its length byte is 0.
        meta.resize((meta.size() + 15) / 16 * 16, '\0');
        out += char(meta.size() / 16);
        out += meta;
    }
    return out;
}

// The caller owns the returned descriptor and must close it.
int connectLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectLoopbackFrom(const std::string& from, std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding before connecting fixes the source address the server sees; the local port stays 0,
    // so the system picks one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace Corvelane::Testing
