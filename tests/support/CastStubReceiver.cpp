// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CastStubReceiver.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace Corvelane::Testing {

namespace {

// Plays a Cast receiver over TLS on loopback. One thread accepts a sender at a time, splits its
// bytes into length-prefixed envelopes, records each one that parses and sends back what the
// responder returns. Test threads reach it through state under m_mutex, and a byte in the m_wake
// pipe ends the thread's poll when there is something to send, drop or stop. Envelopes are written
// and read by hand in protobuf's wire format, which rests on varints like the ones made here: 300
// goes out as AC 02.
void stubVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void stubField(std::string& out, int number, const std::string& bytes)
{
    // Wire type 2 means a length and then that many bytes; field 4 gives the key 0x22.
    stubVarint(out, static_cast<std::uint64_t>(number) << 3 | 2);
    stubVarint(out, bytes.size());
    out += bytes;
}

bool stubReadVarint(const std::string& in, std::size_t& at, std::uint64_t& value)
{
    value = 0;
    // Seven bits a byte, low group first, and at most ten bytes. It fails when the input ends
    // inside a number or the tenth byte still asks for more; `at` has moved by then.
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool stubParseEnvelope(const std::string& in, StubFrame& frame)
{
    std::size_t at = 0;
    // Fields may come in whatever order, and a repeated one overwrites the earlier. On false the
    // frame may be half filled, so the caller must drop it.
    while (at < in.size()) {
        std::uint64_t tag = 0;
        if (!stubReadVarint(in, at, tag)) return false;
        const int number = static_cast<int>(tag >> 3);
        if ((tag & 7) == 0) {
            std::uint64_t value = 0;
            if (!stubReadVarint(in, at, value)) return false;
            if (number == 5) frame.binary = value == 1;
        } else if ((tag & 7) == 2) {
            std::uint64_t length = 0;
            if (!stubReadVarint(in, at, length) || at + length > in.size()) return false;
            const std::string bytes = in.substr(at, length);
            at += length;
            if (number == 2) frame.sourceId = bytes;
            else if (number == 3) frame.destinationId = bytes;
            else if (number == 4) frame.namespaceText = bytes;
            else if (number == 6 || number == 7) frame.payload = bytes;
        } else {
            return false;
        }
    }
    return true;
}

std::string stubJson(const std::string& text)
{
    return text;
}

}  // namespace

std::string CastStubReceiver::frame(const std::string& ns, const std::string& source, const std::string& destination,
                                    const std::string& payload, bool binary)
{
    std::string envelope;
    // Keys are the field number << 3 with wire type 0: 0x08 is field 1 and 0x28 is field 5, which
    // says whether the payload is binary. Values are appended as chars, since a string literal
    // holding just a zero byte would add nothing.
    envelope += '\x08';
    envelope += '\x00';
    stubField(envelope, 2, source);
    stubField(envelope, 3, destination);
    stubField(envelope, 4, ns);
    envelope += '\x28';
    envelope += binary ? '\x01' : '\x00';
    stubField(envelope, binary ? 7 : 6, payload);
    std::string out;
    const auto n = static_cast<std::uint32_t>(envelope.size());
    // Four bytes, highest first, that do not count themselves: an envelope of 300 bytes is
    // preceded by 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(n >> shift & 0xFF);
    return out + envelope;
}

// Answers from the frame alone and remembers nothing: GET_STATUS after LAUNCH still lists no
// application, and on the media namespace it says PLAYING at 0 even after PAUSE or SEEK. An empty
// string means that nothing is sent.
std::string CastStubReceiver::standardReply(const StubFrame& f)
{
    const std::string id = std::to_string(f.requestId);
    const auto answer = [&](const std::string& ns, const std::string& json) {
        return frame(ns, f.destinationId, f.sourceId, json);
    };
    if (f.namespaceText == kStubAuthNs && f.binary) return frame(kStubAuthNs, "receiver-0", f.sourceId, std::string("\x12\x00", 2), true);
    if (f.namespaceText == kStubHeartbeatNs && f.type == "PING")
        return answer(kStubHeartbeatNs, stubJson("{\"type\":\"PONG\"}"));
    if (f.namespaceText == kStubReceiverNs && f.type == "GET_STATUS")
        return answer(kStubReceiverNs, "{\"type\":\"RECEIVER_STATUS\",\"requestId\":" + id +
                                           ",\"status\":{\"volume\":{\"level\":0.5,\"muted\":false,\"stepInterval\":0.05}}}");
    if (f.namespaceText == kStubReceiverNs && f.type == "LAUNCH")
        return answer(kStubReceiverNs,
                      "{\"type\":\"RECEIVER_STATUS\",\"requestId\":" + id +
                          ",\"status\":{\"applications\":[{\"appId\":\"CC1AD845\",\"displayName\":\"Default Media "
                          "Receiver\",\"sessionId\":\"session-1\",\"transportId\":\"web-5\",\"namespaces\":[{\"name\":"
                          "\"urn:x-cast:com.google.cast.media\"}]}],\"volume\":{\"level\":0.5,\"muted\":false}}}");
    if (f.namespaceText == kStubMediaNs) {
        const char* state = f.type == "PAUSE" ? "PAUSED" : f.type == "STOP" ? "IDLE" : f.type == "LOAD" ? "BUFFERING" : "PLAYING";
        std::string time = "0";
        if (f.type == "SEEK") {
            rapidjson::Document d;
            d.Parse(f.payload.c_str());
            // GetDouble needs a number, so a payload that is not JSON, or lacks currentTime,
            // leaves the time at 0. 12.5 becomes 12.500000.
            if (d.IsObject() && d.HasMember("currentTime") && d["currentTime"].IsNumber())
                time = std::to_string(d["currentTime"].GetDouble());
        }
        if (f.type == "LOAD" || f.type == "PLAY" || f.type == "PAUSE" || f.type == "SEEK" || f.type == "STOP" ||
            f.type == "GET_STATUS")
            return answer(kStubMediaNs, "{\"type\":\"MEDIA_STATUS\",\"requestId\":" + id +
                                            ",\"status\":[{\"mediaSessionId\":7,\"playerState\":\"" + state +
                                            "\",\"currentTime\":" + time +
                                            ",\"media\":{\"contentId\":\"http://127.0.0.1/castAudio_1.wav\"}}]}");
    }
    return {};
}

CastStubReceiver::CastStubReceiver(const LoopbackTls& tls, bool alsoIpv6Loopback)
    : m_responder(&CastStubReceiver::standardReply)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        if (context) SSL_CTX_free(context);
        throw std::runtime_error("cannot load the stub receiver's certificate");
    }
    m_context = context;
    // Non-blocking, because the serving thread reads the pipe until it is empty and would hang on
    // the last read.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0)
        throw std::runtime_error("stub receiver: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (alsoIpv6Loopback) {
        m_listener6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(static_cast<std::uint16_t>(m_port));
        const int only = 1;
        if (m_listener6 < 0 || ::setsockopt(m_listener6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0 ||
            ::bind(m_listener6, reinterpret_cast<sockaddr*>(&v6), sizeof v6) != 0 || ::listen(m_listener6, 4) != 0)
            throw std::runtime_error("stub receiver: cannot listen on ::1");
    }
    // Started last, when what m_serve reads is in place; a constructor that throws earlier leaves
    // no thread to join. Senders can connect from the listen call on, and wait in the queue.
    m_thread = std::thread([this] { m_serve(); });
}

CastStubReceiver::~CastStubReceiver()
{
    // The flag goes up before the wake byte. The other way round, the thread could drain the byte,
    // see no flag and poll again without end.
    m_stopping = true;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
    // The thread uses the descriptors and the context, so it must end before they are released.
    m_thread.join();
    for (const int fd : m_heldOpen) ::close(fd);
    ::close(m_listener);
    if (m_listener6 >= 0) ::close(m_listener6);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void CastStubReceiver::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

// The bytes go out as they are, so the caller frames them, and one push may hold several frames or
// half of one. Those pushed with no sender connected are lost, as m_serve clears them when it
// takes up the next connection.
void CastStubReceiver::push(const std::string& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_outgoing += bytes;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
}

void CastStubReceiver::holdToSessions(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdToSessions = hold;
}

void CastStubReceiver::setAccepting(bool accepting)
{
    std::lock_guard lock(m_mutex);
    m_accepting = accepting;
}

void CastStubReceiver::setAnswering(bool answering)
{
    std::lock_guard lock(m_mutex);
    m_answering = answering;
}

void CastStubReceiver::drop()
{
    {
        std::lock_guard lock(m_mutex);
        m_dropRequested = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
}

std::vector<StubFrame> CastStubReceiver::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Counts connections taken up for an exchange, also those whose handshake then fails, but not
// those closed or held open by the two switches.
std::size_t CastStubReceiver::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::vector<StubFrame> CastStubReceiver::framesOf(const std::string& ns, const std::string& type) const
{
    std::vector<StubFrame> out;
    for (const auto& f : frames())
        if (f.namespaceText == ns && (type.empty() || f.type == type)) out.push_back(f);
    return out;
}

void CastStubReceiver::m_serve()
{
    // Writes to a sender that has gone fail with EPIPE instead of ending the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!m_stopping) {
        // poll skips an entry with a negative descriptor, so the third needs no special case
        // without an IPv6 listener.
        pollfd fds[3] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {m_listener6, POLLIN, 0}};
        ::poll(fds, 3, -1);
        if (fds[1].revents) {
            char buffer[64];
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (m_stopping) break;
        const int ready = (fds[0].revents & POLLIN) ? m_listener : (fds[2].revents & POLLIN) ? m_listener6 : -1;
        if (ready < 0) continue;
        const int fd = ::accept4(ready, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(m_mutex);
            if (!m_accepting) {
                ::close(fd);
                continue;
            }
            // The sender is connected but its TLS handshake gets no reply; the destructor closes
            // the socket.
            if (!m_answering) {
                m_heldOpen.push_back(fd);
                continue;
            }
            ++m_connections;
            // A drop or bytes meant for the previous connection must not reach this one.
            m_dropRequested = false;
            m_outgoing.clear();
        }
        m_exchange(fd);
        ::close(fd);
    }
}

void CastStubReceiver::m_exchange(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    // Non-blocking from here on, after a handshake that a single SSL_accept could finish, because
    // the read loop below runs until there is nothing left.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string buffer;
    // This connection's session: authenticated, and the destinations CONNECTed to.
    bool authenticated = false;
    std::vector<std::string> connected;
    const auto sendAll = [&](const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // After a WANT error `at` has not moved, so the same bytes are offered again, as
            // OpenSSL requires.
            const int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at));
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
        return true;
    };
    bool open = true;
    while (open && !m_stopping) {
        std::string outgoing;
        bool dropNow = false;
        {
            std::lock_guard lock(m_mutex);
            // Taken under the lock and sent outside it, so push() does not wait for the network.
            // With a drop requested, the bytes taken here are discarded.
            outgoing.swap(m_outgoing);
            dropNow = m_dropRequested;
        }
        if (dropNow) break;
        if (!outgoing.empty() && !sendAll(outgoing)) break;
        // Bytes OpenSSL has decrypted but not handed over do not show in poll, which could then
        // sleep on a frame that has arrived.
        if (SSL_pending(ssl) <= 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents) {
                char b[64];
                while (::read(m_wake[0], b, sizeof b) > 0) {
                }
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        char chunk[4096];
        for (;;) {
            const int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            // The end of the stream or an error; whole frames already in the buffer are still
            // handled below.
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) open = false;
            break;
        }
        while (buffer.size() >= 4) {
            // Through unsigned char, since a signed char with its top bit set would spread its
            // sign over the upper bits.
            const std::uint32_t length = static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[0])) << 24 |
                                         static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[1])) << 16 |
                                         static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[2])) << 8 |
                                         static_cast<unsigned char>(buffer[3]);
            if (buffer.size() < 4 + static_cast<std::size_t>(length)) break;
            StubFrame f;
            const bool parsed = stubParseEnvelope(buffer.substr(4, length), f);
            // Removed before the parse result is looked at, so a bad envelope is skipped and the
            // next one read.
            buffer.erase(0, 4 + static_cast<std::size_t>(length));
            if (!parsed) continue;
            if (!f.binary) {
                rapidjson::Document d;
                d.Parse(f.payload.c_str());
                if (d.IsObject()) {
                    if (d.HasMember("type") && d["type"].IsString()) f.type = d["type"].GetString();
                    if (d.HasMember("requestId") && d["requestId"].IsInt64()) f.requestId = d["requestId"].GetInt64();
                }
            }
            Responder responder;
            {
                std::lock_guard lock(m_mutex);
                // An authentication frame opens the session and CONNECT then adds its destination;
                // heartbeats need the first alone, other frames both. A LAUNCH to receiver-0
                // without a CONNECT to it is marked outsideSession.
                if (m_holdToSessions) {
                    const bool connectedTo =
                        std::find(connected.begin(), connected.end(), f.destinationId) != connected.end();
                    if (f.namespaceText == kStubAuthNs) {
                        authenticated = true;
                    } else if (f.namespaceText == kStubConnectionNs) {
                        if (!authenticated) f.outsideSession = true;
                        else if (f.type == "CONNECT" && !connectedTo) connected.push_back(f.destinationId);
                    } else if (!authenticated || (!connectedTo && f.namespaceText != kStubHeartbeatNs)) {
                        f.outsideSession = true;
                    }
                }
                f.connection = m_connections;
                // Recorded before the answer goes out, so a test that has seen the answer finds
                // the frame here. Frames marked outsideSession are kept too, but get no answer.
                m_frames.push_back(f);
                responder = m_responder;
            }
            m_changed.notify_all();
            // Run outside the lock, so a responder may call push() or frames().
            const std::string answer = responder && !f.outsideSession ? responder(f) : std::string();
            if (!answer.empty() && !sendAll(answer)) open = false;
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

}  // namespace Corvelane::Testing
