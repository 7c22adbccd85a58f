// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastClient.h"

#include "renderers/cast/CastEnvelope.h"
#include "renderers/cast/CastMessages.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/openssl/TlsStream.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Corvelane::Chromecast {

namespace {

// Holds one TLS session with a Cast receiver, from connection and authentication through
// reconnection to the end. Socket events go to the socket queue, which owns the stream and cuts
// bytes into frames. The frames then go to the handler queue, where each is parsed, given to the
// channel of its namespace and, by request id, to a waiting reply callback. Handler code waits on
// the socket queue for writes and closes, while socket code only posts to the handler queue, so
// the two cannot block each other. A generation number tells the current connection's events from
// those of earlier ones.
std::int64_t castClientNowMs()
{
    // A steady clock, since the value only serves to measure elapsed time: a change of the wall
    // clock during a handshake must not alter what is left for authentication.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string castClientSenderId()
{
    // The id goes out as the source of every envelope. If no UUID can be had, the bare prefix is
    // used, so constructing the client does not fail for that reason.
    try {
        return "sender-" + Util::platformUuid();
    } catch (const std::exception&) {
        return "sender-";
    }
}

}  // namespace

// --- the client ----------------------------------------------------------------------------

std::shared_ptr<Client> Client::create(const Device& device, std::shared_ptr<ReceiverPins> pins)
{
    // The client must be owned by a shared_ptr: its timers, queue tasks and channel callbacks
    // reach it through weak_from_this(), which gives an empty pointer for an object owned any
    // other way, and all of them would then silently do nothing.
    return std::shared_ptr<Client>(new Client(device, std::move(pins)));
}

// Without a pin store from the caller the client makes its own, and remembered certificates then
// last no longer than the client unless someone else holds that store. Request ids start at a
// random point: arc4random_uniform(800) gives 0 to 799 and the counter is raised before use, so
// the first id lies between 1 and 800.
Client::Client(const Device& device, std::shared_ptr<ReceiverPins> pins)
    : senderId(castClientSenderId()),
      m_pins(pins ? std::move(pins) : std::make_shared<ReceiverPins>()),
      m_socketQueue(Dispatch::SerialQueue::create()),
      m_handlerQueue(Dispatch::SerialQueue::create()),
      m_nextRequestId(static_cast<std::int64_t>(arc4random_uniform(800))),
      m_device(device)
{
}

Client::~Client()
{
    m_authTimer.cancel();
    m_reconnectTimer.cancel();
    m_reconnectWindowTimer.cancel();
    m_stillWaitingTimer.cancel();
    // No task holds the client any more, so the stream may be touched here directly.
    if (m_stream) {
        // exchange() reads and clears the flag in one step, here and wherever a session ends, so
        // onDisconnected is called once per session even when two paths end it together.
        if (sessionUp.exchange(false)) onDisconnected(device());
        m_stream->close();
        m_stream.reset();
    }
}

// Returns a copy made under the lock, because setHiResAudio() may change the device from another
// thread. The other getters below do the same for their values.
Client::Device Client::device() const
{
    std::lock_guard lock(m_stateMutex);
    return m_device;
}

void Client::setHiResAudio(bool hiRes)
{
    std::lock_guard lock(m_stateMutex);
    m_device.hiResAudio = hiRes;
}

Volume Client::volume() const
{
    std::lock_guard lock(m_stateMutex);
    return m_volume;
}

bool Client::muted() const
{
    std::lock_guard lock(m_stateMutex);
    return m_muted;
}

std::optional<ReceiverApplication> Client::currentApplication() const
{
    std::lock_guard lock(m_stateMutex);
    return m_currentApplication;
}

std::vector<MultizoneDevice> Client::multizoneDevices() const
{
    std::lock_guard lock(m_stateMutex);
    return m_multizoneDevices;
}

// Runs the task on the serial handler queue, after those posted earlier. The queue holds only a
// weak pointer, so waiting tasks don't keep the client alive and are dropped once it is gone.
// While a task runs, the locked pointer keeps the reference it was given valid.
void Client::m_onHandlerQueue(std::function<void(Client&)> task)
{
    std::weak_ptr<Client> weak = weak_from_this();
    m_handlerQueue->async([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

// Also the way back after close(), since it clears m_closed, and the step the reconnect timer
// takes. It returns at once; the outcome arrives through the callbacks.
void Client::connect()
{
    m_closed = false;
    std::weak_ptr<Client> weak = weak_from_this();
    m_socketQueue->async([weak] {
        if (auto self = weak.lock()) self->m_connectStreams();
    });
}

// Runs on the socket queue. It replaces whatever stream there was and gives the new one a
// generation of its own.
void Client::m_connectStreams()
{
    // close() may have been called after connect() queued this task.
    if (m_closed) return;
    const Device target = device();
    // The events below carry this number. If the stream of generation 3 reports its end when
    // m_generation is already 4, the report is ignored instead of bringing down the new
    // connection.
    const std::uint64_t generation = ++m_generation;
    std::weak_ptr<Client> weak = weak_from_this();
    auto queue = m_socketQueue;
    Platform::TlsStream::Events events;
    // The events come from the stream's own context, so they only hop to the socket queue. They
    // hold their own handle to that queue and a weak client, and can therefore arrive after the
    // client is gone.
    events.opened = [weak, queue, generation](const Platform::TlsPeer& peer) {
        queue->async([weak, generation, peer] {
            if (auto self = weak.lock()) self->m_onOpened(generation, peer);
        });
    };
    events.received = [weak, queue, generation](std::vector<std::uint8_t>&& bytes) {
        queue->async([weak, generation, bytes = std::move(bytes)] {
            if (auto self = weak.lock()) self->m_onBytes(generation, bytes);
        });
    };
    events.ended = [weak, queue, generation](const std::string& why, bool beforeOpen) {
        queue->async([weak, generation, why, beforeOpen] {
            if (auto self = weak.lock()) self->m_onEnded(generation, why, beforeOpen);
        });
    };
    if (m_stream) m_stream->close();
    // Half a frame left from the previous connection would otherwise be joined to the first bytes
    // of this one, and every frame boundary after it would be wrong.
    m_frameReader = CastFrameReader();
    // m_startSession() subtracts the time since this moment from what authentication may take.
    m_connectBeganMs = castClientNowMs();
    try {
        // The numeric address: a ".local" host name resolves only where an mDNS resolver is set up.
        m_stream = Platform::TlsStream::connect(target.address, target.port, std::move(events),
                                                std::chrono::milliseconds(connectTimeoutMs));
    } catch (const std::exception&) {
        m_stream.reset();
        logMessage("Chromecast Device Client: error creating socket streams", Util::LogError);
        onConnectionFailed(target);
    }
}

// Compares the certificate key with the pinned one before anything is sent. A device without a pin
// is let through here; its key is remembered only when authentication has succeeded.
void Client::m_onOpened(std::uint64_t generation, const Platform::TlsPeer& peer)
{
    if (generation != m_generation || !m_stream) return;
    m_connecting = false;
    const Device target = device();
    const auto pin = m_pins->pinned(target.id);
    if (pin && *pin != peer.publicKeySha256) {
        logMessage("Chromecast: the certificate of device " + target.friendlyName +
                       " is not the one it presented before; connection refused",
                   Util::LogError);
        m_stream->close();
        m_stream.reset();
        // With this cleared, the reconnect window's timer finds nothing to give up, so the refusal
        // is reported once, by m_failConnection().
        reconnecting = false;
        m_onHandlerQueue([](Client& self) { self.m_failConnection("certificate changed"); });
        return;
    }
    // Kept until m_onAuthResult() takes it for the pin store. It belongs to the socket queue,
    // hence the sync() there.
    m_peerKey = peer.publicKeySha256;
    m_onHandlerQueue([](Client& self) { self.m_onStreamsOpen(); });
}

// A chunk may end in the middle of a frame or hold several. The reader keeps the remainder for the
// next chunk, and the complete frames go to the handler queue together, in the order received.
void Client::m_onBytes(std::uint64_t generation, const std::vector<std::uint8_t>& bytes)
{
    if (generation != m_generation || !m_stream) return;
    std::vector<std::string> frames;
    if (!m_frameReader.append(bytes, frames)) {
        logMessage("Chromecast: a frame longer than " + std::to_string(kMaxFrameBytes) +
                       " bytes was announced; connection dropped",
                   Util::LogError);
        // Once the announced length is refused there is no telling where the next frame begins, so
        // the connection is dropped rather than the single frame.
        m_stream->close();
        m_stream.reset();
        m_onHandlerQueue([](Client& self) { self.m_failConnection("frame too long"); });
        return;
    }
    m_onHandlerQueue([frames = std::move(frames)](Client& self) { self.m_handleFrames(frames); });
}

void Client::m_onEnded(std::uint64_t generation, const std::string& why, bool beforeOpen)
{
    if (generation != m_generation) return;
    logMessage("Chromecast: connection to " + device().friendlyName + " ended: " + why, Util::LogDebug);
    // The generation goes along because the check is made again on the handler queue: by the time
    // the task runs, a new connection may have begun.
    m_onHandlerQueue([generation](Client& self) { self.m_onStreamFailure(generation); });
}

// The same failure is reported in one of two ways: a session that was up ends with onDisconnected,
// one that never came up with onConnectionFailed.
void Client::m_failConnection(const std::string& why)
{
    m_endStillWaiting();
    authenticating = false;
    m_authTimer.cancel();
    if (sessionUp.exchange(false)) {
        onDisconnected(device());
    } else {
        onConnectionFailed(device());
    }
}

// Decides between giving up and reconnecting. Both a failed write and the stream's end event lead
// here: if both report generation 5, the first sets m_failedGeneration to 5 and the second returns
// at the check.
void Client::m_onStreamFailure(std::uint64_t generation)
{
    // One reaction per lost connection, however many writes and events noticed it.
    if (m_closed || generation != m_generation || m_failedGeneration == generation) return;
    m_failedGeneration = generation;
    if (m_connecting || (!sessionUp && !reconnecting)) {
        // Never opened, or lost before the session came up: nothing to keep.
        m_socketQueue->sync([this] { m_closeStreams(); });
        m_failConnection("connection failed");
        return;
    }
    m_reconnect();
}

// Called for the first loss and again for each failed attempt that follows. It puts away the old
// connection's state and schedules the next connect() with a growing delay.
void Client::m_reconnect()
{
    if (m_closed) return;
    // A new connection's authentication that was under way ends with it.
    authenticating = false;
    m_resuming = false;
    m_authTimer.cancel();
    std::weak_ptr<Client> weak = weak_from_this();
    // Only the first loss starts the window, arms the notice and reports onConnectionLost. Later
    // attempts find the flag set, so the window runs from the first loss and is not extended by
    // retries.
    if (!reconnecting.exchange(true)) {
        m_reconnectWindowTimer.schedule(reconnectWindowMs, false, [weak] {
            if (auto self = weak.lock())
                self->m_onHandlerQueue([](Client& client) { client.m_giveUpReconnecting(); });
        });
        m_stillWaitingTimer.schedule(stillWaitingAfterMs, false, [weak] {
            if (auto self = weak.lock())
                self->m_onHandlerQueue([](Client& client) {
                    // The timer may fire just as the receiver returns, so the state is checked
                    // again on the handler queue. m_saidStillWaiting records that the notice went
                    // out and so has to be withdrawn later.
                    if (!client.reconnecting || client.m_closed || client.m_saidStillWaiting) return;
                    client.m_saidStillWaiting = true;
                    logMessage("Chromecast: still waiting for " + client.device().friendlyName + " to come back",
                               Util::LogWarning);
                    client.onStillWaiting(client.device(), true);
                });
        });
        onConnectionLost(device());
    }
    // fetch_add() returns the count before this attempt, so the first wait is the base delay and
    // each later one doubles up to the ceiling. With a base of 500 ms the waits would be 500,
    // 1000, 2000 and so on. Limiting the shift to 16 keeps it within the integer's width however
    // many attempts are made.
    const std::uint32_t before = reconnectAttempts.fetch_add(1);
    const std::uint64_t delay =
        std::min<std::uint64_t>(reconnectDelayCeilingMs, reconnectDelayMs << std::min<std::uint32_t>(before, 16));
    logMessage("Chromecast: connection to " + device().friendlyName + " lost; reconnecting in " +
                   std::to_string(delay) + " ms (attempt " + std::to_string(before + 1) + ")",
               Util::LogError);
    // reconnecting is already set, so from here ordinary frames are held by m_writeFrame() instead
    // of failing for want of a stream.
    m_socketQueue->sync([this] {
        if (m_stream) m_stream->close();
        m_stream.reset();
    });
    m_reconnectTimer.schedule(delay, false, [weak] {
        if (auto self = weak.lock()) self->connect();
    });
}

// Ends the session when the window has run out. If the flag is already clear, the receiver came
// back or the client was closed, and there is nothing to do.
void Client::m_giveUpReconnecting()
{
    if (!reconnecting.exchange(false)) return;
    m_reconnectTimer.cancel();
    // Makes an authentication result that still arrives count for nothing, as m_onAuthResult()
    // acts only while this flag is set.
    authenticating = false;
    m_resuming = false;
    m_authTimer.cancel();
    {
        std::lock_guard lock(m_pendingFramesMutex);
        // The held frames belong to the session that ends here and must not go out on a later
        // connection.
        m_pendingFrames.clear();
    }
    m_socketQueue->sync([this] { m_closeStreams(); });
    logMessage("Chromecast: " + device().friendlyName + " did not come back within " +
                   std::to_string(reconnectWindowMs) + " ms; the session ends",
               Util::LogError);
    m_endStillWaiting();
    if (sessionUp.exchange(false)) onDisconnected(device());
}

// The notice is withdrawn only if it was given: exchange() returns false for a short interruption,
// and then no onStillWaiting call is made.
void Client::m_endStillWaiting()
{
    m_stillWaitingTimer.cancel();
    if (std::exchange(m_saidStillWaiting, false)) onStillWaiting(device(), false);
}

void Client::m_flushPendingFrames()
{
    // On the socket queue, so no frame sent meanwhile overtakes the held ones.
    m_socketQueue->sync([this] {
        std::vector<std::string> frames;
        {
            std::lock_guard lock(m_pendingFramesMutex);
            // Swapped out under the lock and written after it is released, since m_writeFrame()
            // may take the same mutex.
            frames.swap(m_pendingFrames);
        }
        // Must come before the writes: while the flag is set, m_writeFrame() would put each frame
        // back into the held list instead of sending it.
        reconnecting = false;
        for (const auto& frame : frames) m_writeFrame(frame);
    });
}

void Client::m_onStreamsOpen()
{
    // A receiver knows nothing of this sender on a new connection: the whole session is set
    // up again on it, and the frames held meanwhile follow once it is.
    m_resuming = reconnecting.load();
    m_startSession();
}

// Starts authentication, the first step on a new connection whether the session is new or resumed.
// The rest of the setup waits in m_onAuthResult().
void Client::m_startSession()
{
    const Device target = device();
    logMessage("Chromecast: start auth challenge with device: " + target.friendlyName, Util::LogDebug);
    auto auth = std::make_shared<DeviceAuthChannel>();
    std::weak_ptr<Client> weak = weak_from_this();
    // The client owns its channels through m_channels, so a strong pointer in a channel's callback
    // would form a cycle and neither would ever be freed.
    auth->result = [weak](bool ok) {
        if (auto self = weak.lock()) self->m_onAuthResult(ok);
    };
    m_register(auth);
    // Has to be set before the challenge is sent: on a first connection sessionUp is still false,
    // and m_send() drops whatever comes when neither flag is set.
    authenticating = true;
    // What is left of the connection's limit once the handshake took its share.
    const std::int64_t spent = std::max<std::int64_t>(0, castClientNowMs() - m_connectBeganMs.load());
    // With an authentication limit of 5000 ms, a larger connect limit and 1200 ms spent on the
    // handshake, 3800 ms are left; with 4900 ms spent, the floor gives 500. The minimum on the
    // next step keeps that floor from exceeding a shorter authTimeoutMs.
    const std::uint64_t left = std::max<std::int64_t>(
        500, static_cast<std::int64_t>(std::min(authTimeoutMs, connectTimeoutMs)) - spent);
    m_authTimer.schedule(std::min<std::uint64_t>(left, authTimeoutMs), false, [weak] {
        if (auto self = weak.lock())
            self->m_onHandlerQueue([](Client& client) {
                if (!client.authenticating) return;
                logMessage("Chromecast: device authentication timed out", Util::LogError);
                client.m_onAuthResult(false);
            });
    });
    // Built by hand because the payload is binary and cannot carry the request id that
    // makeRequest() would put into it.
    OutgoingMessage challenge;
    challenge.requestId = ++m_nextRequestId;
    challenge.channel = ChannelId::auth;
    challenge.destinationId = kReceiverDestination;
    challenge.payload = authChallengeBytes();
    challenge.binary = true;
    // Sent directly: during a reconnection an ordinary frame would be held until authentication is
    // over, which could then never happen.
    m_send(challenge, true);
}

// Takes the first result and ignores the rest, as the channel's answer and the timeout can both
// arrive. On success it registers the channels, marks the session up, connects to the receiver and
// reports; on failure it retries only within a reconnection.
void Client::m_onAuthResult(bool ok)
{
    if (!authenticating.exchange(false)) return;
    m_authTimer.cancel();
    const Device target = device();
    const bool resumed = m_resuming.exchange(false);
    if (!ok) {
        if (resumed && reconnecting) {
            // Another try, within what is left of the window.
            m_reconnect();
            return;
        }
        m_socketQueue->sync([this] { m_closeStreams(); });
        onConnectionFailed(target);
        return;
    }
    // A later loss starts again from the shortest delay.
    reconnectAttempts = 0;
    std::string key;
    m_socketQueue->sync([this, &key] { key = m_peerKey; });
    // Remembered only now, so a receiver that fails authentication never sets or replaces a pin.
    m_pins->remember(target.id, key);
    std::weak_ptr<Client> weak = weak_from_this();

    // Every channel is in place before the session reads as up: whoever sees it up (the
    // player opening the receiver checks it from its own thread) may launch at once, and a
    // launch finding no receiver channel yet would be lost.
    m_register(std::make_shared<ConnectionChannel>());

    auto receiver = std::make_shared<ReceiverChannel>();
    receiver->status = [weak](const ReceiverStatus& status) {
        if (auto self = weak.lock()) self->m_onReceiverStatus(status);
    };
    m_register(receiver);

    auto heartbeat = std::make_shared<HeartbeatChannel>();
    heartbeat->pingIntervalMs = pingIntervalMs;
    heartbeat->silenceMs = silenceMs;
    heartbeat->silence = [weak] {
        if (auto self = weak.lock()) self->m_onSilence();
    };
    m_register(heartbeat);

    auto media = std::make_shared<MediaChannel>();
    media->status = [weak](const MediaStatus& status) {
        if (auto self = weak.lock()) self->onMediaStatus(status);
    };
    m_register(media);

    auto multizone = std::make_shared<MultizoneChannel>();
    multizone->status = [weak](const std::vector<MultizoneDevice>& list) {
        auto self = weak.lock();
        if (!self) return;
        {
            // The list is changed under the lock but onMultizoneChanged is called after it, so
            // that a handler may read multizoneDevices().
            std::lock_guard lock(self->m_stateMutex);
            self->m_multizoneDevices = list;
        }
        self->onMultizoneChanged();
    };
    multizone->deviceAdded = [weak](const MultizoneDevice& device) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_stateMutex);
            auto& list = self->m_multizoneDevices;
            // A device announced twice is kept once, and its first entry stays as it was.
            if (std::none_of(list.begin(), list.end(), [&](const auto& d) { return d.deviceId == device.deviceId; }))
                list.push_back(device);
        }
        self->onMultizoneChanged();
    };
    multizone->deviceUpdated = [weak](const MultizoneDevice& device) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_stateMutex);
            auto& list = self->m_multizoneDevices;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.deviceId == device.deviceId; });
            // An update for an unknown device changes nothing in the list, though the change is
            // still announced.
            if (it != list.end()) *it = device;
        }
        self->onMultizoneChanged();
    };
    multizone->deviceRemoved = [weak](const std::string& id) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_stateMutex);
            auto& list = self->m_multizoneDevices;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.deviceId == id; });
            if (it != list.end()) list.erase(it);
        }
        self->onMultizoneChanged();
    };
    m_register(multizone);

    sessionUp = true;
    // CONNECT goes first, as the receiver talks to a sender only over a virtual connection. These
    // messages are direct because on a resumed session reconnecting is still set and they would
    // otherwise be held behind the very frames that depend on them.
    m_send(makeRequest(ChannelId::connection, kReceiverDestination,
                       [](std::int64_t id) { return plainPayload("CONNECT", id); }),
           true);
    m_send(makeRequest(ChannelId::receiver, kReceiverDestination,
                       [](std::int64_t id) { return plainPayload("GET_STATUS", id); }),
           true);
    if (resumed) {
        // The application's own connection is made again, then the messages held for it go.
        if (const auto application = currentApplication())
            m_send(makeRequest(ChannelId::connection, application->transportId,
                               [](std::int64_t id) { return plainPayload("CONNECT", id); }),
                   true);
        m_reconnectWindowTimer.cancel();
        m_reconnectTimer.cancel();
        // The order matters: flushing clears reconnecting and sends the held volume requests, and
        // only then can m_resendUnansweredVolume() tell those from requests that went down with
        // the old connection.
        m_flushPendingFrames();
        m_resendUnansweredVolume();
        m_endStillWaiting();
    }
    heartbeat->sendPing();

    if (resumed)
        onReconnected(target);
    else
        onConnected(target);
}

// A channel registered under an id already in use replaces the earlier one, so a resumed session
// works with fresh channels. The client pointer is set before the channel enters the map, where
// other threads can find it at once.
void Client::m_register(const std::shared_ptr<Channel>& channel)
{
    channel->client = weak_from_this();
    std::lock_guard lock(m_channelsMutex);
    m_channels[channel->id()] = channel;
}

// Returns shared ownership, so a channel replaced meanwhile stays alive for whoever is using it.
// Null means that it has not been registered yet.
std::shared_ptr<Channel> Client::channel(ChannelId id) const
{
    std::lock_guard lock(m_channelsMutex);
    const auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : it->second;
}

// The heartbeat channel's report that the receiver has gone quiet. Outside a reconnection this
// ends the session for good: m_closed keeps the stream's end from starting a reconnect, and only
// connect() opens it again.
void Client::m_onSilence()
{
    // A connection being made again says nothing meanwhile: the reconnection's own window
    // decides when the receiver is gone.
    if (reconnecting) return;
    if (sessionUp.exchange(false)) onDisconnected(device());
    m_closed = true;
    m_socketQueue->sync([this] { m_closeStreams(); });
}

// m_closed is set first, so connection tasks and failure reports already queued do nothing when
// their turn comes. The final sync() waits for the socket queue, so the stream is gone on return.
void Client::close()
{
    m_closed = true;
    authenticating = false;
    m_authTimer.cancel();
    m_reconnectTimer.cancel();
    m_reconnectWindowTimer.cancel();
    m_stillWaitingTimer.cancel();
    reconnecting = false;
    if (sessionUp.exchange(false)) onDisconnected(device());
    m_socketQueue->sync([this] { m_closeStreams(); });
}

// Runs on the socket queue. Raising the generation makes events still on their way from the old
// stream stale, so a deliberate close is not taken for a lost connection.
void Client::m_closeStreams()
{
    ++m_generation;
    if (m_stream) m_stream->close();
    m_stream.reset();
}

// Puts the same fresh id into the message and its payload, which is how the receiver's answer
// finds its callback. payloadFor is called before this returns, so callers may capture their
// arguments by reference.
OutgoingMessage Client::makeRequest(ChannelId channel, const std::string& destinationId,
                                    const std::function<std::string(std::int64_t)>& payloadFor)
{
    OutgoingMessage message;
    message.requestId = ++m_nextRequestId;
    message.channel = channel;
    message.destinationId = destinationId;
    message.payload = payloadFor(message.requestId);
    return message;
}

void Client::send(const OutgoingMessage& message)
{
    m_send(message, false);
}

// Wraps the message in an envelope and waits until the socket queue has written or held it. With
// direct set, the frame goes out even during a reconnection.
void Client::m_send(const OutgoingMessage& message, bool direct)
{
    if (!sessionUp && !authenticating) return;
    CastEnvelope envelope;
    envelope.sourceId = senderId;
    envelope.destinationId = message.destinationId;
    envelope.namespaceText = namespaceText(message.channel);
    envelope.binary = message.binary;
    envelope.payload = message.payload;
    if (!message.binary && message.channel != ChannelId::heartbeat)
        logMessage("Chromecast: Send message to " + envelope.namespaceText + " : " + message.payload, Util::LogDebug);
    const std::string bytes = serializeEnvelope(envelope);
    bool written = false;
    m_socketQueue->sync([&] { written = m_writeFrame(bytes, direct); });
    // A request that could not be written is answered now rather than after the reply timeout. For
    // a plain send() no callback is waiting under the id, and m_deliverReply() finds nothing to
    // do. A held frame counts as written.
    if (!written) m_deliverReply(message.requestId, {}, kReplyNotSent);
}

// Must run on the socket queue, which keeps frames whole and in order. It returns false only if
// the frame was neither written nor held.
bool Client::m_writeFrame(const std::string& envelope, bool direct)
{
    if (reconnecting && !direct) {
        std::lock_guard lock(m_pendingFramesMutex);
        m_pendingFrames.push_back(envelope);
        return true;
    }
    if (!m_stream) return false;
    std::string error;
    if (m_stream->writeAll(frameEnvelope(envelope), error)) return true;
    logMessage("Chromecast stream error: " + error, Util::LogError);
    logMessage("Chromecast: error sending message packet", Util::LogError);
    const std::uint64_t generation = m_generation;
    // Posted, not waited for: the handler queue may itself be waiting in m_send() for this write
    // to finish.
    m_onHandlerQueue([generation](Client& self) { self.m_onStreamFailure(generation); });
    return false;
}

// Sends a request whose reply callback gets the answer, a timeout or a failed write, whichever
// comes first. Without a session it returns and the callback is not called, which is why launch()
// checks for one itself.
void Client::sendRequest(const OutgoingMessage& message, ReplyCallback reply)
{
    if (!sessionUp) return;
    auto timer = std::make_shared<Util::DelayedCall>();
    {
        std::lock_guard lock(m_repliesMutex);
        // Stored before sending, so even an immediate answer finds its entry. The destination is
        // kept to check later who is answering.
        m_pendingReplies[message.requestId] = PendingReply{std::move(reply), timer, message.destinationId};
    }
    std::weak_ptr<Client> weak = weak_from_this();
    const std::int64_t id = message.requestId;
    // The time runs from here even if the frame is held for a reconnection.
    timer->schedule(replyTimeoutMs, false, [weak, id] {
        if (auto self = weak.lock()) self->m_deliverReply(id, {}, kReplyTimedOut);
    });
    send(message);
}

// Every outcome of a request passes through here on the handler queue. The first one removes the
// entry, so a late answer after a timeout finds none and the callback runs once.
void Client::m_deliverReply(std::int64_t requestId, const std::string& payload, std::int32_t code,
                            const std::optional<std::string>& from)
{
    m_onHandlerQueue([requestId, payload, code, from](Client& self) {
        ReplyCallback callback;
        std::shared_ptr<Util::DelayedCall> timer;
        {
            std::lock_guard lock(self.m_repliesMutex);
            const auto it = self.m_pendingReplies.find(requestId);
            if (it == self.m_pendingReplies.end()) return;
            // Ids alone are not enough, since other endpoints number their own messages. If
            // request 412 went to an application and the receiver itself sends something with id
            // 412, the entry stays and the real answer can still come. Timeouts and failed writes
            // name no sender and skip this check.
            if (from && *from != it->second.destinationId) {
                logMessage("Chromecast: a message from " + *from + " carries the id of a request sent to " +
                               it->second.destinationId + ": not its answer",
                           Util::LogDebug);
                return;
            }
            callback = std::move(it->second.callback);
            timer = std::move(it->second.timer);
            self.m_pendingReplies.erase(it);
        }
        if (timer) timer->cancel();
        // Called after the lock is released, because the callback may send another request, which
        // takes the same mutex.
        if (callback) callback(payload, code);
    });
}

// Handles one batch of frames in order. A frame that can't be parsed or has no channel is logged
// and skipped, and the ones after it are still handled.
void Client::m_handleFrames(const std::vector<std::string>& frames)
{
    for (const auto& bytes : frames) {
        const auto envelope = parseEnvelope(bytes);
        if (!envelope) {
            logMessage("Chromecast: error reading incoming message", Util::LogError);
            continue;
        }
        ChannelId id{};
        std::shared_ptr<Channel> target;
        if (channelForNamespace(envelope->namespaceText, id)) target = channel(id);
        if (!target) {
            logMessage("Chromecast: error incoming message with no channel for namespace " + envelope->namespaceText,
                       Util::LogError);
            continue;
        }
        if (envelope->binary) {
            target->onBinaryMessage(envelope->payload, envelope->sourceId);
            continue;
        }
        // An exception thrown while one message is handled costs only that message, not the rest
        // of the batch.
        try {
            if (id != ChannelId::heartbeat)
                logMessage(std::string("Chromecast: Received message for channel ") + channelName(id) + " " +
                               envelope->payload,
                           Util::LogDebug);
            rapidjson::Document document;
            Platform::parseJsonText(document, envelope->payload);
            // The channel is still called for text that is not valid JSON, with a null document;
            // such a message is then never matched to a request.
            if (document.HasParseError()) document.SetNull();
            target->onMessage(document, envelope->sourceId);
            // The channel sees the message before the request's callback does. As m_deliverReply()
            // only posts to this same queue, the callback runs after the whole batch, when the
            // state from its other frames is already stored.
            if (document.IsObject())
                if (const auto rid = document.FindMember("requestId"); rid != document.MemberEnd() && rid->value.IsInt64())
                    m_deliverReply(rid->value.GetInt64(), envelope->payload, kReplyReceived, envelope->sourceId);
        } catch (const std::exception&) {
            logMessage("Chromecast: error decoding incoming message for namespace " + envelope->namespaceText,
                       Util::LogError);
        }
    }
}

// Stores the reported state, settles volume requests it confirms and finds out whether our
// application is still there. Results are collected under the lock and reported after it, so
// handlers may use the getters.
void Client::m_onReceiverStatus(const ReceiverStatus& status)
{
    std::optional<std::string> closedApp;
    std::optional<ReceiverApplication> replacedBy;
    Volume volume;
    bool muted = false;
    {
        std::lock_guard lock(m_stateMutex);
        m_volume = status.volume;
        m_muted = status.muted;
        // A volume the receiver reports is one it took, whichever message said so.
        if (m_levelAsked && std::abs(m_levelAsked->value - status.volume.level) < 0.005) m_levelAsked.reset();
        // Mute is kept as 1.0 or 0.0 in the same type as the level, and so is turned back into a
        // bool for comparison.
        if (m_mutedAsked && (m_mutedAsked->value != 0.0) == status.muted) m_mutedAsked.reset();
        volume = m_volume;
        muted = m_muted;
        if (m_currentApplication) {
            const auto& apps = status.applications;
            // By session, not application id: another sender may start the same application anew.
            const std::string& ours = m_currentApplication->sessionId;
            // If ours is application X in session A and the list shows X in session B, it has been
            // replaced, yet it is not reported closed, because closing goes by application id. If
            // another application runs instead and X is absent, both are reported. An idle screen
            // replaces nothing.
            const auto other = std::find_if(apps.begin(), apps.end(),
                                            [&](const auto& a) { return !a.isIdleScreen && a.sessionId != ours; });
            if (other != apps.end() && std::none_of(apps.begin(), apps.end(), [&](const auto& a) { return a.sessionId == ours; }))
                replacedBy = *other;
            const bool listed = std::any_of(apps.begin(), apps.end(),
                                            [&](const auto& a) { return a.appId == m_currentApplication->appId; });
            if (!listed) {
                closedApp = m_currentApplication->appId;
                m_currentApplication.reset();
            }
        }
    }
    onVolumeChanged(volume, muted);
    if (replacedBy) onApplicationReplaced(*replacedBy);
    if (closedApp) onApplicationClosed(*closedApp);
}

// --- the namespaces' messages --------------------------------------------------------------

void Client::connectTo(const std::string& destinationId)
{
    if (!channel(ChannelId::connection)) return;
    send(makeRequest(ChannelId::connection, destinationId, [](std::int64_t id) { return plainPayload("CONNECT", id); }));
}

void Client::closeConnection(const std::string& destinationId)
{
    if (!channel(ChannelId::connection)) return;
    send(makeRequest(ChannelId::connection, destinationId, [](std::int64_t id) { return plainPayload("CLOSE", id); }));
}

void Client::getReceiverStatus()
{
    if (!channel(ChannelId::receiver)) return;
    send(makeRequest(ChannelId::receiver, kReceiverDestination,
                     [](std::int64_t id) { return plainPayload("GET_STATUS", id); }));
}

// Asks the receiver to start an application. When it has, the client connects to the application's
// transport and records it as current before calling done.
void Client::launch(const std::string& appId, std::function<void(const ReceiverApplication&, std::int32_t)> done)
{
    // Unsent, the launch is still answered: a start waiting on it would otherwise wait for good.
    if (!sessionUp || !channel(ChannelId::receiver)) {
        if (done) done(ReceiverApplication{}, kReplyNotSent);
        return;
    }
    std::weak_ptr<Client> weak = weak_from_this();
    auto launched = [weak, done = std::move(done)](const ReceiverApplication& application, std::int32_t code) {
        if (code != kReplyReceived) {
            done(application, code);
            return;
        }
        auto self = weak.lock();
        if (!self) return;
        if (self->sessionUp && self->channel(ChannelId::connection)) {
            // Comes before done, so that the caller's first message to the application, often a
            // load, follows the CONNECT it depends on.
            self->connectTo(application.transportId);
            std::lock_guard lock(self->m_stateMutex);
            self->m_currentApplication = application;
        }
        done(application, kReplyReceived);
    };
    sendRequest(makeRequest(ChannelId::receiver, kReceiverDestination,
                            [&](std::int64_t id) { return launchPayload(appId, id); }),
                applicationReply(std::move(launched)));
}

void Client::stopApplication(const std::string& sessionId)
{
    if (!channel(ChannelId::receiver)) return;
    send(makeRequest(ChannelId::receiver, kReceiverDestination,
                     [&](std::int64_t id) { return stopApplicationPayload(sessionId, id); }));
}

// Level and mute go out as separate requests, each with its own record of what was asked, so
// changing one does not touch the other.
void Client::setVolume(double level)
{
    m_sendVolume(level, std::nullopt);
}

void Client::setMuted(bool muted)
{
    m_sendVolume(std::nullopt, muted);
}

// Exactly one of the two arguments must be set. What was asked is recorded until the receiver
// confirms it, so that it can be asked again if the connection drops first.
void Client::m_sendVolume(std::optional<double> level, std::optional<bool> muted)
{
    if (!channel(ChannelId::receiver) || !sessionUp) return;
    const OutgoingMessage message = makeRequest(ChannelId::receiver, kReceiverDestination, [&](std::int64_t id) {
        return level ? setVolumeLevelPayload(*level, id) : setMutedPayload(*muted, id);
    });
    {
        // Recorded before sending, so that a quick reply finds the record it has to clear.
        std::lock_guard lock(m_stateMutex);
        VolumeAsked asked;
        asked.value = level ? *level : (*muted ? 1.0 : 0.0);
        asked.requestId = message.requestId;
        // While the connection is being made again the frame is held for the new one.
        asked.connection = reconnecting ? 0 : m_generation.load();
        (level ? m_levelAsked : m_mutedAsked) = asked;
    }
    std::weak_ptr<Client> weak = weak_from_this();
    const std::int64_t id = message.requestId;
    sendRequest(message, [weak, id](const std::string&, std::int32_t code) {
        auto self = weak.lock();
        if (!self || code != kReplyReceived) return;
        std::lock_guard lock(self->m_stateMutex);
        // Only the newest request of each kind is on record. If level 0.3 went out as id 20 and
        // 0.6 as id 21, the answer to 20 clears nothing and 0.6 stays on record until it is
        // confirmed.
        for (auto* asked : {&self->m_levelAsked, &self->m_mutedAsked})
            if (*asked && (*asked)->requestId == id) asked->reset();
    });
}

// Asks again for a level or mute that was sent on an earlier connection and never confirmed. A
// request made on generation 4 is repeated on generation 5; one held during the reconnection,
// marked 0, has just been flushed, so it is marked 5 and left alone.
void Client::m_resendUnansweredVolume()
{
    std::optional<double> level;
    std::optional<bool> muted;
    {
        std::lock_guard lock(m_stateMutex);
        const std::uint64_t current = m_generation.load();
        for (auto* asked : {&m_levelAsked, &m_mutedAsked}) {
            if (!*asked) continue;
            // Held, it has just gone out on this connection.
            if ((*asked)->connection == 0) (*asked)->connection = current;
            if ((*asked)->connection == current) continue;
            if (asked == &m_levelAsked)
                level = (*asked)->value;
            else
                muted = (*asked)->value != 0.0;
        }
    }
    // Sent outside the block above, as m_sendVolume() takes the same lock to replace the record
    // with one for the new request.
    if (level) {
        logMessage("Chromecast: the volume asked before the connection dropped is asked again", Util::LogInfo);
        m_sendVolume(level, std::nullopt);
    }
    if (muted) m_sendVolume(std::nullopt, muted);
}

// Addressed to the application's transport rather than the receiver. The callback tells a failed
// request, which passes its own code, from a reply that carries no status, which gives
// kReplyNoStatus.
void Client::load(const MediaLoadRequest& request, const ReceiverApplication& application,
                  std::function<void(const MediaStatus&, std::int32_t)> done)
{
    if (!channel(ChannelId::media)) return;
    sendRequest(makeRequest(ChannelId::media, application.transportId,
                            [&](std::int64_t id) { return loadPayload(request, application.sessionId, id); }),
                [done = std::move(done)](const std::string& payload, std::int32_t code) {
                    if (code != kReplyReceived) {
                        done(MediaStatus{}, code);
                        return;
                    }
                    // A reply without a status still answers: the caller must not wait forever.
                    if (const auto status = firstMediaStatus(payload))
                        done(*status, kReplyReceived);
                    else
                        done(MediaStatus{}, kReplyNoStatus);
                });
}

// Sent without a reply callback, like pause(): the effect shows in the status messages that reach
// onMediaStatus.
void Client::play(const ReceiverApplication& application, std::int64_t mediaSessionId)
{
    if (!channel(ChannelId::media)) return;
    send(makeRequest(ChannelId::media, application.transportId,
                     [&](std::int64_t id) { return mediaSessionPayload("PLAY", mediaSessionId, id); }));
}

void Client::pause(const ReceiverApplication& application, std::int64_t mediaSessionId)
{
    if (!channel(ChannelId::media)) return;
    send(makeRequest(ChannelId::media, application.transportId,
                     [&](std::int64_t id) { return mediaSessionPayload("PAUSE", mediaSessionId, id); }));
}

// Reports true only if the reply shows the player idle. A timeout, a failed write and a reply
// without a status all give false.
void Client::stopMedia(const ReceiverApplication& application, std::int64_t mediaSessionId,
                       std::function<void(bool)> done)
{
    if (!channel(ChannelId::media)) return;
    sendRequest(makeRequest(ChannelId::media, application.transportId,
                            [&](std::int64_t id) { return mediaSessionPayload("STOP", mediaSessionId, id); }),
                [done = std::move(done)](const std::string& payload, std::int32_t code) {
                    if (code != kReplyReceived) {
                        done(false);
                        return;
                    }
                    const auto status = firstMediaStatus(payload);
                    done(status && status->playerState == PlayerState::idle);
                });
}

// Passes on the position the receiver reports after the seek, which may differ from the one asked
// for. Since a position is not negative, -1.0 stands for no answer or a reply without a status.
void Client::seek(const ReceiverApplication& application, std::int64_t mediaSessionId, double seconds,
                  std::function<void(double)> done)
{
    if (!channel(ChannelId::media)) return;
    sendRequest(makeRequest(ChannelId::media, application.transportId,
                            [&](std::int64_t id) {
                                return seekPayload(application.sessionId, seconds, mediaSessionId, id);
                            }),
                [done = std::move(done)](const std::string& payload, std::int32_t code) {
                    if (code != kReplyReceived) {
                        done(-1.0);
                        return;
                    }
                    const auto status = firstMediaStatus(payload);
                    done(status ? status->currentTime : -1.0);
                });
}

// The bool says whether the other two values mean anything: with false they are an empty string
// and 0.0, which must not be read as a position.
void Client::getMediaStatus(const ReceiverApplication& application,
                            std::function<void(bool, const std::string&, double)> done)
{
    if (!channel(ChannelId::media)) return;
    sendRequest(makeRequest(ChannelId::media, application.transportId,
                            [&](std::int64_t id) { return mediaGetStatusPayload(application.sessionId, id); }),
                [done = std::move(done)](const std::string& payload, std::int32_t code) {
                    const auto status = code == kReplyReceived ? firstMediaStatus(payload) : std::nullopt;
                    if (status)
                        done(true, status->contentId, status->currentTime);
                    else
                        done(false, std::string(), 0.0);
                });
}

// Sends the same request as getMediaStatus() but hands over every session in the reply. The
// answered flag is set only when a reply came and could be read, so a caller can tell a receiver
// with no media sessions from one that did not answer.
void Client::getMediaSessions(const ReceiverApplication& application, std::function<void(const MediaSessions&)> done)
{
    if (!channel(ChannelId::media)) return;
    sendRequest(makeRequest(ChannelId::media, application.transportId,
                            [&](std::int64_t id) { return mediaGetStatusPayload(application.sessionId, id); }),
                [done = std::move(done)](const std::string& payload, std::int32_t code) {
                    MediaSessions answer;
                    if (code == kReplyReceived)
                        if (auto sessions = mediaStatusesOf(payload)) {
                            answer.answered = true;
                            answer.sessions = std::move(*sessions);
                        }
                    done(answer);
                });
}

}  // namespace Corvelane::Chromecast
