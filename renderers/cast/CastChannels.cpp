// SPDX-License-Identifier: GPL-3.0-or-later
// The channels of a Cast connection, one per namespace: what each does with the messages the
// receiver sends on it, and the heartbeat's pings and silence watch.

#include "renderers/cast/CastClient.h"

#include "renderers/cast/CastEnvelope.h"
#include "renderers/cast/CastMessages.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <rapidjson/document.h>

#include <cstring>
#include <exception>
#include <string>

namespace Corvelane::Chromecast {

namespace {

// Null stands for both "not an object" and "no such member", so callers need one check. The
// pointer leads into the document and is valid only as long as that is.
const rapidjson::Value* castClientMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject()) return nullptr;
    // The length is compared as well because a JSON name may contain a zero byte, at which strcmp
    // alone would stop and report a match. If a name occurs twice, the first one counts.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (it->name.GetStringLength() == std::strlen(name) && std::strcmp(it->name.GetString(), name) == 0)
            return &it->value;
    return nullptr;
}

// The message's "type" when it is a string.
const char* castClientType(const rapidjson::Value& document)
{
    const auto* type = castClientMember(document, "type");
    return type && type->IsString() ? type->GetString() : nullptr;
}

}  // namespace

void DeviceAuthChannel::onBinaryMessage(const std::string& payload, const std::string&)
{
    // Three of the four outcomes report a result. An unreadable reply reports none, so the caller
    // must not count on `result` being called for each message.
    const AuthReply reply = parseAuthReply(payload);
    switch (reply.kind) {
    case AuthReply::Kind::unreadable:
        logMessage("Chromecast: received erroneous device authentication reply", Util::LogError);
        // Unanswered, the authentication's time limit ends it.
        return;
    case AuthReply::Kind::error:
        logMessage("Chromecast: device authentication error: " + std::to_string(reply.errorType), Util::LogError);
        result(false);
        return;
    case AuthReply::Kind::response:
        result(true);
        return;
    // The reply could be read but held neither a response nor an error; it counts as a failure.
    case AuthReply::Kind::neither:
        logMessage("Chromecast: device authentication error: no response", Util::LogError);
        result(false);
        return;
    }
}

void ConnectionChannel::onMessage(const rapidjson::Value& document, const std::string&)
{
    const char* type = castClientType(document);
    if (!type) {
        logMessage("Chromecast: received erroneous Device Connection message", Util::LogError);
        return;
    }
    // Other types are ignored. The client is locked only for this call, and if it is already gone
    // there is nothing to close.
    if (std::strcmp(type, "CLOSE") == 0)
        if (auto c = client.lock()) c->close();
}

HeartbeatChannel::~HeartbeatChannel()
{
    // The callbacks hold only weak pointers, so one already under way when the timers are
    // cancelled finds no channel and does nothing.
    m_silenceTimer.cancel();
    m_pingTimer.cancel();
}

// Sends one ping and schedules the next, so a single call keeps the pings going until the client
// or the channel is gone. The channel must be owned by a shared_ptr, or shared_from_this throws.
void HeartbeatChannel::sendPing()
{
    auto c = client.lock();
    if (!c) return;
    const OutgoingMessage ping = c->makeRequest(ChannelId::heartbeat, kTransportDestination,
                                                [](std::int64_t id) { return plainPayload("PING", id); });
    std::weak_ptr<HeartbeatChannel> weak = shared_from_this();
    // The next round is scheduled before this ping goes out, so a failed send does not end the
    // series. The timer callback only passes the work to the dispatcher, which keeps the sending
    // off the timer. A strong pointer in it would let the channel's own timer keep the channel
    // alive.
    m_pingTimer.schedule(pingIntervalMs, false, [weak] {
        Dispatch::runAsync([weak] {
            if (auto self = weak.lock()) self->sendPing();
        });
    });
    // A receiver that never answers must still be noticed: the watch starts with the first ping.
    if (!m_silenceArmed.exchange(true)) m_armSilence();
    // The exchange above lets only the first ping start the silence watch. If each ping restarted
    // it, a mute receiver could go unnoticed, since the pings themselves would keep moving the
    // deadline.
    c->send(ping);
}

// Starts the wait for the next sign of life: first from sendPing, then from each message that has
// a type.
void HeartbeatChannel::m_armSilence()
{
    std::weak_ptr<HeartbeatChannel> weak = shared_from_this();
    m_silenceTimer.schedule(silenceMs, false, [weak] {
        if (auto self = weak.lock()) self->silence();
    });
}

void HeartbeatChannel::onMessage(const rapidjson::Value& document, const std::string& sourceId)
{
    // Called before the type is checked, so listeners also see a message that is rejected below.
    message(document, sourceId);
    try {
        const char* type = castClientType(document);
        if (!type) {
            logMessage("Chromecast: erroneous heartbeat response", Util::LogError);
            return;
        }
        // Re-armed from the time the message came, before anything is sent back.
        m_silenceArmed = true;
        // Any message with a type counts as a sign of life, whether PING, PONG or something else.
        // One without a type has already returned and does not extend the wait. The flag is set as
        // well, so that a first ping sent later does not arm the watch again.
        m_armSilence();
        // The answer goes to the sender of the PING, not to the fixed destination that the
        // channel's own pings use.
        if (std::strcmp(type, "PING") == 0) {
            if (auto c = client.lock())
                c->send(c->makeRequest(ChannelId::heartbeat, sourceId,
                                       [](std::int64_t id) { return plainPayload("PONG", id); }));
            logMessage("Chromecast: send pong to " + sourceId, Util::LogDebug);
        }
    } catch (const std::exception&) {
        logMessage("Chromecast: error handling in heartbeat response", Util::LogError);
    }
}

void ReceiverChannel::onMessage(const rapidjson::Value& document, const std::string&)
{
    const char* type = castClientType(document);
    if (!type) {
        logMessage("Chromecast: erroneous receiver control response", Util::LogError);
        return;
    }
    try {
        // Other types on this namespace are dropped without a log line.
        if (std::strcmp(type, "RECEIVER_STATUS") != 0) return;
        const auto* s = castClientMember(document, "status");
        // A status that is missing or not an object is skipped, so listeners are not handed an
        // empty one. An exception thrown by a listener also ends in the catch below.
        if (s && s->IsObject()) status(readReceiverStatus(*s));
    } catch (const std::exception& error) {
        logMessage(std::string("Chromecast: error handling a receiver status: ") + error.what(), Util::LogError);
    }
}

void MediaChannel::onMessage(const rapidjson::Value& document, const std::string& sourceId)
{
    const char* type = castClientType(document);
    if (!type) {
        logMessage("Chromecast: erroneous media control response", Util::LogError);
        return;
    }
    try {
        if (std::strcmp(type, "MEDIA_STATUS") == 0) {
            const auto* s = castClientMember(document, "status");
            // Only the first entry of the array is read. An empty array reports nothing, so
            // listeners keep what they last heard.
            if (s && s->IsArray() && !s->Empty()) {
                MediaStatus read = readMediaStatus((*s)[0]);
                // The sender is not part of the parsed status, so it is added here for listeners
                // that need to know where the status came from.
                read.sourceId = sourceId;
                status(read);
            }
        } else if (std::strcmp(type, "ERROR") == 0) {
            const auto* code = castClientMember(document, "detailedErrorCode");
            // Without an integer code there is nothing to name, and the error is passed over
            // silently.
            if (!code || !code->IsInt()) return;
            // A code without a known name gives null and is logged as a number instead.
            if (const char* name = detailedErrorName(code->GetInt()))
                logMessage(std::string("Chromecast: media error: ") + name, Util::LogError);
            else
                logMessage("Chromecast: media error code " + std::to_string(code->GetInt()), Util::LogError);
        }
    } catch (const std::exception&) {
        logMessage("Chromecast: error handling in media control response", Util::LogError);
    }
}

void MultizoneChannel::onMessage(const rapidjson::Value& document, const std::string&)
{
    const char* type = castClientType(document);
    if (!type) {
        logMessage("Chromecast: erroneous receiver control response", Util::LogError);
        return;
    }
    try {
        if (std::strcmp(type, "DEVICE_ADDED") == 0) {
            // The whole message is passed on, not a member of it; the same holds for an update.
            deviceAdded(readMultizoneDevice(document));
        } else if (std::strcmp(type, "DEVICE_UPDATED") == 0) {
            deviceUpdated(readMultizoneDevice(document));
        } else if (std::strcmp(type, "MULTIZONE_STATUS") == 0) {
            // The list is reported even when "status" is missing or not an array, and is then
            // empty. If reading one entry throws, no list is reported at all, not a partial one.
            std::vector<MultizoneDevice> list;
            const auto* s = castClientMember(document, "status");
            if (s && s->IsArray())
                for (const auto& entry : s->GetArray()) list.push_back(readMultizoneDevice(entry));
            status(list);
        } else if (std::strcmp(type, "DEVICE_REMOVED") == 0) {
            // A removal carries only the id, so it is reported without a device record.
            const auto* id = castClientMember(document, "deviceId");
            if (id && id->IsString()) deviceRemoved(id->GetString());
        }
    } catch (const std::exception& error) {
        logMessage(std::string("Chromecast: multizone message dropped: ") + error.what(), Util::LogError);
    }
}

// Wraps a callback that wants an application into one that takes the raw reply. Each reply leads
// to exactly one call of `inner`, with an empty application whenever the code is not
// kReplyReceived.
ReplyCallback applicationReply(std::function<void(const ReceiverApplication&, std::int32_t)> inner)
{
    return [inner = std::move(inner)](const std::string& payload, std::int32_t code) {
        // Any other code means there is no payload to rely on, so the code is passed on and the
        // payload is not parsed.
        if (code != kReplyReceived) {
            inner(ReceiverApplication{}, code);
            return;
        }
        const auto status = receiverStatusOf(payload);
        // A reply did arrive, but it could not be read as a receiver status or lists no
        // application; both become kReplyNoApplication.
        if (!status || status->applications.empty()) {
            inner(ReceiverApplication{}, kReplyNoApplication);
            return;
        }
        // Only the first application is passed on. It belongs to the local status, so `inner` must
        // copy what it wants to keep after the call.
        inner(status->applications.front(), kReplyReceived);
    };
}

}  // namespace Corvelane::Chromecast
