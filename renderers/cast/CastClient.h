// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Cast v2 connection to one receiver: one TLS connection to its numeric address, frames of
// a 4-byte length and an envelope, the namespaces' channels, device authentication, request
// ids with their replies, the heartbeat, and a reconnection that takes the session up again
// when the connection drops: a receiver knows nothing of a sender on a new connection, so the
// new one is authenticated and connected to the receiver and to the running application before
// the frames held meanwhile go out.
//
// Threads: the stream events and every write run on the client's socket queue; received
// frames, readiness, failures and reply deliveries run one after another on its handler
// queue (so messages are handled in arrival order and a reply after its message's handler);
// timers fire on the main queue. send(), sendRequest() and close() wait on the socket queue and
// must not be called from it; the callbacks may come on any of these threads.

#include "renderers/cast/CastFrameReader.h"
#include "renderers/cast/CastTypes.h"
#include "renderers/cast/ReceiverPins.h"

#include "foundation/dispatch/DelayedCall.h"

#include <rapidjson/fwd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Dispatch {
class SerialQueue;
}
namespace Corvelane::Platform {
class TlsStream;
struct TlsPeer;
}

namespace Corvelane::Chromecast {

using Renderers::Cast::CastFrameReader;
using Renderers::Cast::frameEnvelope;
using Renderers::Cast::kMaxFrameBytes;

class Client;

class Channel {
public:
    virtual ~Channel() = default;
    virtual ChannelId id() const = 0;
    virtual void onMessage(const rapidjson::Value& document, const std::string& sourceId) {}
    virtual void onBinaryMessage(const std::string& payload, const std::string& sourceId) {}

    std::weak_ptr<Client> client;
};

class DeviceAuthChannel : public Channel {
public:
    ChannelId id() const override { return ChannelId::auth; }
    void onBinaryMessage(const std::string& payload, const std::string& sourceId) override;
    std::function<void(bool)> result = [](bool) {};
};

class ConnectionChannel : public Channel {
public:
    ChannelId id() const override { return ChannelId::connection; }
    void onMessage(const rapidjson::Value& document, const std::string& sourceId) override;
};

class HeartbeatChannel : public Channel, public std::enable_shared_from_this<HeartbeatChannel> {
public:
    ~HeartbeatChannel() override;
    ChannelId id() const override { return ChannelId::heartbeat; }
    void onMessage(const rapidjson::Value& document, const std::string& sourceId) override;
    // Sends a PING and schedules the next one pingIntervalMs later.
    void sendPing();

    std::function<void(const rapidjson::Value&, const std::string&)> message = [](const rapidjson::Value&,
                                                                                   const std::string&) {};
    std::function<void()> silence = [] {};
    std::uint64_t pingIntervalMs = 5000;
    std::uint64_t silenceMs = 10000;

private:
    void m_armSilence();
    Util::DelayedCall m_pingTimer;
    Util::DelayedCall m_silenceTimer;
    std::atomic<bool> m_silenceArmed{false};
};

class ReceiverChannel : public Channel {
public:
    ChannelId id() const override { return ChannelId::receiver; }
    void onMessage(const rapidjson::Value& document, const std::string& sourceId) override;
    std::function<void(const ReceiverStatus&)> status = [](const ReceiverStatus&) {};
};

class MediaChannel : public Channel {
public:
    ChannelId id() const override { return ChannelId::media; }
    void onMessage(const rapidjson::Value& document, const std::string& sourceId) override;
    std::function<void(const MediaStatus&)> status = [](const MediaStatus&) {};
};

class MultizoneChannel : public Channel {
public:
    ChannelId id() const override { return ChannelId::multizone; }
    void onMessage(const rapidjson::Value& document, const std::string& sourceId) override;
    std::function<void(const std::vector<MultizoneDevice>&)> status = [](const std::vector<MultizoneDevice>&) {};
    std::function<void(const MultizoneDevice&)> deviceAdded = [](const MultizoneDevice&) {};
    std::function<void(const MultizoneDevice&)> deviceUpdated = [](const MultizoneDevice&) {};
    std::function<void(const std::string&)> deviceRemoved = [](const std::string&) {};
};

// Turns a LAUNCH reply into the first application it lists: code 5 when it lists none.
ReplyCallback applicationReply(std::function<void(const ReceiverApplication&, std::int32_t)> inner);

class Client : public std::enable_shared_from_this<Client> {
public:
    using Device = Networking::DiscoveredDevice;

    // No network activity until connect(). `pins` keeps the receivers' certificates.
    static std::shared_ptr<Client> create(const Device& device, std::shared_ptr<ReceiverPins> pins);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // --- callbacks, set by the owner before connect() -------------------------------------
    std::function<void(const Device&)> onConnected = [](const Device&) {};
    std::function<void(const Device&)> onDisconnected = [](const Device&) {};
    std::function<void(const Device&)> onConnectionFailed = [](const Device&) {};
    // The connection dropped while the session was up; it is being made again.
    std::function<void(const Device&)> onConnectionLost = [](const Device&) {};
    // The session is up again on a new connection (authenticated, connected to the receiver
    // and to the application it ran); the receiver's status has been asked for.
    std::function<void(const Device&)> onReconnected = [](const Device&) {};
    // The connection has been down for stillWaitingAfterMs and is still being made again
    // (true), or it is up again or given up on (false, only after a true).
    std::function<void(const Device&, bool)> onStillWaiting = [](const Device&, bool) {};
    std::function<void(const Volume&, bool)> onVolumeChanged = [](const Volume&, bool) {};
    std::function<void(const std::string&)> onApplicationClosed = [](const std::string&) {};
    // The receiver runs another application's session (not its idle screen) in place of the
    // one launched here: another sender or application took it.
    std::function<void(const ReceiverApplication&)> onApplicationReplaced = [](const ReceiverApplication&) {};
    std::function<void(const MediaStatus&)> onMediaStatus = [](const MediaStatus&) {};
    std::function<void()> onMultizoneChanged = [] {};

    // --- the connection --------------------------------------------------------------------
    // Starts connecting; returns at once. Any thread but the socket queue.
    void connect();
    // Ends the session (onDisconnected when it was up) and closes the connection; waits for it.
    void close();
    // Wraps and writes one message; drops it unless authenticating or the session is up. A
    // failed write answers the message's request with kReplyNotSent.
    void send(const OutgoingMessage& message);
    // Sends and calls `reply` once: with the reply, kReplyNotSent, or kReplyTimedOut after
    // replyTimeoutMs. Nothing is sent (and `reply` never called) unless the session is up.
    void sendRequest(const OutgoingMessage& message, ReplyCallback reply);
    // Takes the next request id and builds the message with the payload made for it.
    OutgoingMessage makeRequest(ChannelId channel, const std::string& destinationId,
                                const std::function<std::string(std::int64_t)>& payloadFor);
    std::shared_ptr<Channel> channel(ChannelId id) const;

    // --- the namespaces' messages ------------------------------------------------------------
    void connectTo(const std::string& destinationId);
    void closeConnection(const std::string& destinationId);
    void getReceiverStatus();
    void launch(const std::string& appId, std::function<void(const ReceiverApplication&, std::int32_t)> done);
    void stopApplication(const std::string& sessionId);
    void setVolume(double level);
    void setMuted(bool muted);
    void load(const MediaLoadRequest& request, const ReceiverApplication& application,
              std::function<void(const MediaStatus&, std::int32_t)> done);
    void play(const ReceiverApplication& application, std::int64_t mediaSessionId);
    void pause(const ReceiverApplication& application, std::int64_t mediaSessionId);
    void stopMedia(const ReceiverApplication& application, std::int64_t mediaSessionId, std::function<void(bool)> done);
    void seek(const ReceiverApplication& application, std::int64_t mediaSessionId, double seconds,
              std::function<void(double)> done);
    void getMediaStatus(const ReceiverApplication& application,
                        std::function<void(bool, const std::string&, double)> done);
    // The same request, answered with what the receiver lists: `answered` false when no
    // usable reply came; `sessions` empty when the receiver lists no media session at all.
    struct MediaSessions {
        bool answered = false;
        std::vector<MediaStatus> sessions;
    };
    void getMediaSessions(const ReceiverApplication& application, std::function<void(const MediaSessions&)> done);

    // --- state -------------------------------------------------------------------------------
    Device device() const;
    void setHiResAudio(bool hiRes);
    Volume volume() const;
    bool muted() const;
    std::optional<ReceiverApplication> currentApplication() const;
    std::vector<MultizoneDevice> multizoneDevices() const;

    const std::string senderId;
    std::atomic<bool> authenticating{false};
    std::atomic<bool> sessionUp{false};
    std::atomic<std::uint32_t> reconnectAttempts{0};
    std::atomic<bool> reconnecting{false};

    // Time limits; tests shorten them (they run on the main queue's clock, but for the TLS
    // connection's own limit).
    // A receiver that takes the connection and does not finish the handshake within this is
    // given up on; the authentication gets what is left of it, so the listener hears of a
    // receiver that never answers within the 5 s a fault may take to be said.
    std::uint64_t connectTimeoutMs = 4000;
    std::uint64_t authTimeoutMs = 4000;
    // A receiver that took a request and says nothing for this long has stopped answering:
    // within the 5 s a listener waits before taking silence for a fault.
    std::uint64_t replyTimeoutMs = 4000;
    std::uint64_t pingIntervalMs = 5000;
    std::uint64_t silenceMs = 10000;
    // The first reconnection waits this long, each further one twice as long up to the ceiling.
    std::uint64_t reconnectDelayMs = 250;
    std::uint64_t reconnectDelayCeilingMs = 1000;
    // A receiver whose session is not up again this long after the connection dropped is said
    // to be waited for (onStillWaiting), within the 5 s a fault may take to be said...
    std::uint64_t stillWaitingAfterMs = 3000;
    // ...and one not back this long after it is gone: the session ends (onDisconnected). A
    // receiver that restarts (a power cut, an update) takes a while to come back.
    std::uint64_t reconnectWindowMs = 30000;

private:
    Client(const Device& device, std::shared_ptr<ReceiverPins> pins);

    // Socket queue.
    void m_connectStreams();
    void m_onOpened(std::uint64_t generation, const Platform::TlsPeer& peer);
    void m_onBytes(std::uint64_t generation, const std::vector<std::uint8_t>& bytes);
    void m_onEnded(std::uint64_t generation, const std::string& why, bool beforeOpen);
    // While reconnecting, frames are held for the new connection unless `direct` (the
    // session's own set-up on it).
    bool m_writeFrame(const std::string& envelope, bool direct = false);
    void m_closeStreams();
    // Handler queue.
    void m_handleFrames(const std::vector<std::string>& frames);
    void m_onStreamsOpen();
    void m_onStreamFailure(std::uint64_t generation);
    void m_reconnect();
    // The receiver did not come back within the window: the session ends.
    void m_giveUpReconnecting();
    // Writes the held frames in order and lets later ones through.
    void m_flushPendingFrames();
    void m_send(const OutgoingMessage& message, bool direct);
    void m_startSession();
    void m_onAuthResult(bool ok);
    void m_failConnection(const std::string& why);
    // `from`, when given, is the sender of the reply: a request is answered only by the one it
    // was sent to (another application's connection may use the same request ids).
    void m_deliverReply(std::int64_t requestId, const std::string& payload, std::int32_t code,
                        const std::optional<std::string>& from = std::nullopt);
    void m_onReceiverStatus(const ReceiverStatus& status);
    // Sends SET_VOLUME (a level, or the muted flag) and keeps it until the receiver answers it
    // or reports that volume: one written on a connection that then dropped is sent again on
    // the new one.
    void m_sendVolume(std::optional<double> level, std::optional<bool> muted);
    // After the held frames went out on a new connection: what was asked of the volume on the
    // one that dropped, unanswered, goes again. Handler queue.
    void m_resendUnansweredVolume();
    void m_onSilence();
    void m_register(const std::shared_ptr<Channel>& channel);
    void m_onHandlerQueue(std::function<void(Client&)> task);

    struct PendingReply {
        ReplyCallback callback;
        std::shared_ptr<Util::DelayedCall> timer;
        std::string destinationId;
    };

    std::shared_ptr<ReceiverPins> m_pins;
    std::shared_ptr<Dispatch::SerialQueue> m_socketQueue;
    std::shared_ptr<Dispatch::SerialQueue> m_handlerQueue;

    // Socket queue only.
    std::shared_ptr<Platform::TlsStream> m_stream;
    CastFrameReader m_frameReader;
    std::string m_peerKey;
    std::atomic<std::uint64_t> m_generation{0};
    // Handler queue: the connection whose loss was last acted on.
    std::uint64_t m_failedGeneration = 0;
    // No stream has opened yet.
    std::atomic<bool> m_connecting{true};
    // The authentication under way is on a new connection of a session that was up.
    std::atomic<bool> m_resuming{false};
    // When the last connect began (socket queue; read by the handler queue once it opened).
    std::atomic<std::int64_t> m_connectBeganMs{0};
    std::atomic<bool> m_closed{false};

    std::mutex m_pendingFramesMutex;
    std::vector<std::string> m_pendingFrames;

    std::atomic<std::int64_t> m_nextRequestId;

    mutable std::mutex m_channelsMutex;
    std::map<ChannelId, std::shared_ptr<Channel>> m_channels;

    std::recursive_mutex m_repliesMutex;
    std::map<std::int64_t, PendingReply> m_pendingReplies;

    mutable std::mutex m_stateMutex;
    Device m_device;
    Volume m_volume{0.0, 0.1};
    bool m_muted = false;
    std::optional<ReceiverApplication> m_currentApplication;
    std::vector<MultizoneDevice> m_multizoneDevices;
    // The last SET_VOLUME of each kind not yet answered, its request id, and the connection it
    // was written on (0: held for the next one).
    struct VolumeAsked {
        double value = 0.0;
        std::int64_t requestId = 0;
        std::uint64_t connection = 0;
    };
    std::optional<VolumeAsked> m_levelAsked;
    std::optional<VolumeAsked> m_mutedAsked;

    Util::DelayedCall m_authTimer;
    Util::DelayedCall m_reconnectTimer;
    Util::DelayedCall m_reconnectWindowTimer;
    Util::DelayedCall m_stillWaitingTimer;
    // onStillWaiting(true) was called for the reconnection under way. Handler queue.
    bool m_saidStillWaiting = false;
    // Ends the still-waiting word when it was said. Handler queue.
    void m_endStillWaiting();
};

}  // namespace Corvelane::Chromecast
