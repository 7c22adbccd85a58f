// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/openssl/TlsStream.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace Corvelane::Platform {

namespace {

// Runs one TLS client connection on a thread of its own and lets other threads write to it and
// wait for the result. The thread connects, shakes hands, reports the hashes of the peer's
// certificate and key through the opened event, then loops over reading, writing and polling until
// an error, a close or a timed-out write. Writers put chunks in a queue, wake the thread through a
// pipe and sleep until their chunk's sequence number is flushed. Events run on the stream's thread
// with the mutex released, so one may close the stream.
std::string tlsStreamHex(const unsigned char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// EVP_EncodeBlock also writes a terminating zero, hence the extra byte that the resize drops: a
// digest of 32 bytes takes 4 * 11 = 44 characters in a buffer of 45.
std::string tlsStreamBase64(const unsigned char* bytes, std::size_t n)
{
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Reports the oldest error of this thread's queue and drops the rest, since SSL_get_error looks at
// the same queue and would misjudge a later call by leftovers.
std::string tlsStreamErrorText(const char* what)
{
    std::string text = what;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

}  // namespace

// The state the stream object and its thread share. The mutex guards the flags, the reasons, the
// queue and the sequence numbers; the socket and the libssl objects are touched by the stream's
// thread alone until the destructor runs.
struct TlsStream::Impl {
    std::string address;
    int port = 0;
    // The connection and the handshake share one limit: a peer that takes the connection and
    // never answers the handshake is given up on as soon as one that never takes it.
    std::chrono::steady_clock::time_point openDeadline;
    Events events;

    int fd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;
    // Set when a write timed out: the connection ends with this reason.
    std::string abortReason;
    bool open = false;
    bool ended = false;
    std::string endReason;
    // Bytes waiting to leave, each chunk with its sequence number.
    std::deque<std::pair<std::uint64_t, std::string>> outgoing;
    std::size_t frontWritten = 0;
    // Starts at 1, so a flushedUpTo of 0 means that no chunk has gone out yet.
    std::uint64_t nextSequence = 1;
    std::uint64_t flushedUpTo = 0;

    ~Impl()
    {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) ::close(fd);
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
    }

    void wake()
    {
        const char byte = 1;
        // The result does not matter: when the pipe is full the write fails, but the pipe is
        // readable then and the poll wakes all the same.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    }

    void drainWake()
    {
        char buffer[64];
        while (::read(wakeRead, buffer, sizeof buffer) > 0) {
        }
    }

    bool stopping()
    {
        std::lock_guard lock(mutex);
        return stopRequested || !abortReason.empty();
    }

    // Waits for the socket (and the wake pipe); false when stopped or the time ran out.
    bool waitFor(short socketEvents, int timeoutMs, short& revents)
    {
        pollfd fds[2] = {{fd, socketEvents, 0}, {wakeRead, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno != EINTR) return false;
        // Drained before the flags are read. The other way round, a stop set in between would have
        // its byte swallowed and the next poll could sleep on.
        if (fds[1].revents) drainWake();
        revents = fds[0].revents;
        return !stopping();
    }

    std::string connectSocket()
    {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            return "not a numeric address: " + address;
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, ::freeaddrinfo);
        fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::string("socket: ") + std::strerror(errno);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)
            return std::string("connect: ") + std::strerror(errno);
        const auto deadline = openDeadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "connect: timed out";
            short revents = 0;
            if (!waitFor(POLLOUT, static_cast<int>(left.count()), revents)) return "stopped";
            // Nothing on the socket: the poll timed out, was interrupted or saw only the wake
            // pipe. The top of the loop checks the limit.
            if (!revents) continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error) return std::string("connect: ") + std::strerror(error);
            return {};
        }
    }

    std::string handshake(TlsPeer& peer)
    {
        context = SSL_CTX_new(TLS_client_method());
        if (!context) return tlsStreamErrorText("TLS context");
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        // The device's own certificate: checked by its fingerprint, not by a chain.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        ssl = SSL_new(context);
        if (!ssl) return tlsStreamErrorText("TLS session");
        // A write that would block is retried from the queue with a newly computed pointer;
        // without this mode libssl insists on the same buffer address.
        SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_fd(ssl, fd);
        const auto deadline = openDeadline;
        for (;;) {
            const int r = SSL_connect(ssl);
            if (r == 1) break;
            const int error = SSL_get_error(ssl, r);
            short want = 0;
            if (error == SSL_ERROR_WANT_READ) want = POLLIN;
            else if (error == SSL_ERROR_WANT_WRITE) want = POLLOUT;
            else return tlsStreamErrorText("TLS handshake");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "TLS handshake: timed out";
            short revents = 0;
            if (!waitFor(want, static_cast<int>(left.count()), revents)) return "stopped";
        }
        // This call takes a reference, so the certificate is freed below; the key read from it is
        // only borrowed and must not be used after that.
        X509* certificate = SSL_get1_peer_certificate(ssl);
        if (!certificate) return "TLS handshake: the peer sent no certificate";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (X509_digest(certificate, EVP_sha256(), digest, &length) == 1)
            peer.certificateSha256 = tlsStreamHex(digest, length);
        // The whole SubjectPublicKeyInfo, as libcurl hashes a pinned key.
        if (EVP_PKEY* key = X509_get0_pubkey(certificate)) {
            unsigned char* der = nullptr;
            const int derLength = i2d_PUBKEY(key, &der);
            if (derLength > 0 && EVP_Digest(der, static_cast<std::size_t>(derLength), digest, &length, EVP_sha256(), nullptr) == 1)
                peer.publicKeySha256 = tlsStreamBase64(digest, length);
            OPENSSL_free(der);
        }
        X509_free(certificate);
        if (peer.certificateSha256.empty() || peer.publicKeySha256.empty())
            return "TLS handshake: the certificate's fingerprint could not be taken";
        return {};
    }

    // Reads everything libssl and the socket hold now. False once the connection is over.
    bool readAvailable(std::string& why)
    {
        // Gathers all that can be read now into one event. Reading goes on until libssl wants more
        // from the socket, because poll does not see bytes libssl has already taken in.
        std::vector<std::uint8_t> burst;
        std::uint8_t buffer[16384];
        for (;;) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0) {
                burst.insert(burst.end(), buffer, buffer + n);
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
            // Data that came before the end is handed over first, so the receiver has it before
            // the ended event.
            if (!burst.empty() && events.received) events.received(std::move(burst));
            why = error == SSL_ERROR_ZERO_RETURN ? "closed by the peer"
                  : error == SSL_ERROR_SYSCALL   ? "the connection ended"
                                                 : tlsStreamErrorText("TLS read");
            return false;
        }
        if (!burst.empty() && events.received) events.received(std::move(burst));
        return true;
    }

    // Writes what is queued until libssl would block. False once the connection is over.
    bool writeQueued(std::string& why)
    {
        for (;;) {
            std::unique_lock lock(mutex);
            if (outgoing.empty()) return true;
            auto& [sequence, bytes] = outgoing.front();
            // True on the round after the last piece was taken, and at once for an empty chunk,
            // whose writer is released without an SSL_write.
            if (frontWritten >= bytes.size()) {
                flushedUpTo = sequence;
                outgoing.pop_front();
                frontWritten = 0;
                changed.notify_all();
                continue;
            }
            // Stays valid without the lock: only this thread pops the queue, and appending to a
            // deque does not move its elements.
            const char* data = bytes.data() + frontWritten;
            // At most 1 MiB a call, which also fits an int: a chunk of 2.5 MiB goes out as 1, 1
            // and 0.5 MiB. A retry computes the same size, as libssl expects, because frontWritten
            // has not moved.
            const int size = static_cast<int>(std::min<std::size_t>(bytes.size() - frontWritten, 1 << 20));
            lock.unlock();
            const int n = SSL_write(ssl, data, size);
            if (n > 0) {
                lock.lock();
                frontWritten += static_cast<std::size_t>(n);
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            // Not an error: the chunk stays at the front, and run polls for POLLOUT as long as the
            // queue is not empty.
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
            why = tlsStreamErrorText("TLS write");
            return false;
        }
    }

    bool hasOutgoing()
    {
        std::lock_guard lock(mutex);
        return !outgoing.empty();
    }

    // Releases the waiting writers under the lock, then tells the owner without it, since a
    // handler may call close(), which takes the same mutex.
    void finish(const std::string& why, bool beforeOpen)
    {
        {
            std::lock_guard lock(mutex);
            ended = true;
            open = false;
            endReason = why;
            changed.notify_all();
            if (stopRequested) return;  // closed by its owner: no event
        }
        if (events.ended) events.ended(why, beforeOpen);
    }

    void run()
    {
        std::string why = connectSocket();
        TlsPeer peer;
        if (why.empty()) why = handshake(peer);
        if (!why.empty()) {
            finish(why, true);
            return;
        }
        {
            // A close() that came during the handshake ends the thread here, with neither an
            // opened nor an ended event.
            std::lock_guard lock(mutex);
            if (stopRequested) {
                ended = true;
                changed.notify_all();
                return;
            }
            open = true;
        }
        if (events.opened) events.opened(peer);
        for (;;) {
            // libssl may hold decrypted bytes the socket no longer shows.
            if (SSL_pending(ssl) > 0 && !readAvailable(why)) break;
            if (!writeQueued(why)) break;
            short revents = 0;
            // No time limit is needed: new chunks, a close and an aborted write all arrive through
            // the wake pipe. After a plain close abortReason is empty, and finish sends no event.
            if (!waitFor(static_cast<short>(POLLIN | (hasOutgoing() ? POLLOUT : 0)), -1, revents)) {
                std::lock_guard lock(mutex);
                why = abortReason;
                break;
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!readAvailable(why)) break;
            }
        }
        finish(why, false);
    }
};

std::shared_ptr<TlsStream> TlsStream::connect(const std::string& address, int port, Events events,
                                              std::chrono::milliseconds connectTimeout)
{
    auto impl = std::make_shared<Impl>();
    impl->address = address;
    impl->port = port;
    impl->openDeadline = std::chrono::steady_clock::now() + connectTimeout;
    impl->events = std::move(events);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("TLS stream: no wake pipe");
    impl->wakeRead = pipeEnds[0];
    impl->wakeWrite = pipeEnds[1];
    std::shared_ptr<TlsStream> stream(new TlsStream(impl));
    // The thread holds the state, so a stream closed from inside an event still finds it.
    impl->thread = std::thread([impl] {
        // A peer that closes first must not end the process: writes on this thread then fail
        // with EPIPE instead of raising SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        impl->run();
    });
    return stream;
}

TlsStream::TlsStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TlsStream::~TlsStream()
{
    close();
}

// Queues the bytes and blocks until libssl has taken all of them, which does not mean that the
// peer has received them. The caller has to be on another thread than the stream's own, which does
// the writing and would wait for itself.
bool TlsStream::writeAll(const std::string& bytes, std::string& error, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_impl->mutex);
    if (!m_impl->open || m_impl->ended || m_impl->stopRequested) {
        error = m_impl->ended ? m_impl->endReason : "the stream is not open";
        return false;
    }
    const std::uint64_t sequence = m_impl->nextSequence++;
    m_impl->outgoing.emplace_back(sequence, bytes);
    m_impl->wake();
    const bool done = m_impl->changed.wait_for(lock, timeout, [&] {
        return m_impl->flushedUpTo >= sequence || m_impl->ended || m_impl->stopRequested;
    });
    // Looked at before the end flags: a chunk that went out counts as written even if the
    // connection ended in the meantime.
    if (m_impl->flushedUpTo >= sequence) return true;
    error = !done ? "the write timed out" : m_impl->ended ? m_impl->endReason : "the stream was closed";
    if (!done) {
        // A frame half written cannot be taken back: the connection is over.
        m_impl->abortReason = "a write timed out";
        m_impl->wake();
    }
    return false;
}

// Can be called again: a later call, such as the destructor's, finds the thread no longer joinable
// and returns. The flag is set before the wake, so the woken thread sees it.
void TlsStream::close()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopRequested = true;
        m_impl->changed.notify_all();
    }
    m_impl->wake();
    if (!m_impl->thread.joinable()) return;
    // Inside an event this is the stream's own thread, which cannot join itself. Detached, it
    // returns through run and then drops its reference to the state.
    if (m_impl->thread.get_id() == std::this_thread::get_id())
        m_impl->thread.detach();
    else
        m_impl->thread.join();
}

}  // namespace Corvelane::Platform
