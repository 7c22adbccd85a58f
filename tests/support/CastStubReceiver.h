// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Cast receiver on the loopback for the sender's tests: TLS with a certificate made by
// `openssl req`, the 4-byte length frames, and envelopes read and written by hand from the
// protocol-buffers wire format (not through the sender's own schema). Every received frame is
// recorded; a responder chooses the answer to each, and the test can push raw bytes (split or
// merged frames, broken lengths) or drop the connection. One connection at a time; a new one
// is accepted after a drop. Held to sessions, it answers on each connection only what a real
// receiver does: nothing before the device authentication, and then (heartbeats aside) a
// namespace's messages only to a destination the sender CONNECTed to on that connection.

#include "tests/support/LoopbackHttpServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

struct StubFrame {
    std::string sourceId;
    std::string destinationId;
    std::string namespaceText;
    bool binary = false;
    std::string payload;
    // From a JSON payload: its "type" and "requestId" (-1 without one).
    std::string type;
    std::int64_t requestId = -1;
    std::size_t connection = 0;  // 1 for the first connection accepted
    // Not answered: the receiver holds to its sessions and the sender had not set this
    // connection's up (authenticated, then CONNECTed to the frame's destination).
    bool outsideSession = false;
};

inline const std::string kStubAuthNs = "urn:x-cast:com.google.cast.tp.deviceauth";
inline const std::string kStubConnectionNs = "urn:x-cast:com.google.cast.tp.connection";
inline const std::string kStubHeartbeatNs = "urn:x-cast:com.google.cast.tp.heartbeat";
inline const std::string kStubReceiverNs = "urn:x-cast:com.google.cast.receiver";
inline const std::string kStubMediaNs = "urn:x-cast:com.google.cast.media";

class CastStubReceiver {
public:
    // Answers to one frame: raw bytes to send back (frames already made), possibly none.
    using Responder = std::function<std::string(const StubFrame&)>;

    // On 127.0.0.1; with `alsoIpv6Loopback` on ::1 as well, at the same port (Avahi on the
    // loopback resolves to either).
    explicit CastStubReceiver(const LoopbackTls& tls, bool alsoIpv6Loopback = false);
    ~CastStubReceiver();
    CastStubReceiver(const CastStubReceiver&) = delete;
    CastStubReceiver& operator=(const CastStubReceiver&) = delete;

    int port() const { return m_port; }
    // Replaces the responder (standardReply until then). Any thread.
    void setResponder(Responder responder);
    // Sends bytes as they are on the current connection. Any thread.
    void push(const std::string& bytes);
    // Closes the current connection. Any thread.
    void drop();
    // Answers only inside the session set up on each connection (see above). Any thread.
    void holdToSessions(bool hold);
    // While false, a connection is closed as soon as it is taken, as by a receiver that is
    // gone (or powered off behind a host that still answers). Any thread.
    void setAccepting(bool accepting);
    // While false, a connection is taken and held open with nothing ever said on it (no TLS
    // handshake), as by a receiver whose network stack answers and nothing else does.
    void setAnswering(bool answering);

    std::vector<StubFrame> frames() const;
    std::size_t connections() const;
    // The frames of one namespace (and type, when given), in arrival order.
    std::vector<StubFrame> framesOf(const std::string& ns, const std::string& type = {}) const;

    // A frame with the envelope written by hand.
    static std::string frame(const std::string& ns, const std::string& source, const std::string& destination,
                             const std::string& payload, bool binary = false);
    // A receiver's usual answers: auth response `12 00`, PONG, RECEIVER_STATUS (with the
    // launched application after LAUNCH), MEDIA_STATUS for LOAD, PLAY, PAUSE, SEEK, STOP and
    // GET_STATUS. Empty for anything else (CONNECT, CLOSE, PONG, receiver STOP).
    static std::string standardReply(const StubFrame& frame);

private:
    void m_serve();
    void m_exchange(int fd);

    void* m_context = nullptr;
    int m_listener = -1;
    int m_listener6 = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Responder m_responder;
    std::vector<StubFrame> m_frames;
    std::string m_outgoing;
    bool m_dropRequested = false;
    bool m_holdToSessions = false;
    bool m_accepting = true;
    bool m_answering = true;
    std::vector<int> m_heldOpen;
    std::size_t m_connections = 0;
};

}  // namespace Corvelane::Testing
