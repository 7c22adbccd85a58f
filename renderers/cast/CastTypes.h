// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values a Cast conversation is made of: the namespaces, one outgoing message, the reply
// codes, the status records a receiver reports, and one receiver found on the network.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Chromecast {

enum class ChannelId : std::int32_t {
    auth = 0,
    connection = 1,
    heartbeat = 2,
    receiver = 3,
    media = 4,
    discovery = 5,
    setup = 6,
    multizone = 7,
};

// "urn:x-cast:com.google.cast.tp.deviceauth" and so on; empty for an unknown id.
const std::string& namespaceText(ChannelId id);
// The short name used in log lines ("auth", "connection", ...).
const char* channelName(ChannelId id);
// The channel whose namespace is exactly `text`; false for any other text.
bool channelForNamespace(const std::string& text, ChannelId& id);

inline const std::string kReceiverDestination = "receiver-0";
inline const std::string kTransportDestination = "transport-0";
inline const std::string kDefaultMediaReceiver = "CC1AD845";

struct OutgoingMessage {
    std::int64_t requestId = 0;
    ChannelId channel = ChannelId::receiver;
    std::string destinationId;
    std::string payload;
    bool binary = false;
};

// Reply codes: a reply arrived, the request could not be written, no reply came in time, the
// reply holds no usable application, a media reply holds no usable status.
inline constexpr std::int32_t kReplyReceived = 0;
inline constexpr std::int32_t kReplyNotSent = 2;
inline constexpr std::int32_t kReplyTimedOut = 4;
inline constexpr std::int32_t kReplyNoApplication = 5;
inline constexpr std::int32_t kReplyNoStatus = 7;

using ReplyCallback = std::function<void(const std::string& payload, std::int32_t code)>;

struct Volume {
    double level = 1.0;
    double stepInterval = 0.02;
};

struct ReceiverApplication {
    std::string appId;
    std::string displayName;
    bool isIdleScreen = false;
    std::string sessionId;
    std::string statusText;
    std::string transportId;
    std::vector<std::string> namespaces;
    bool operator==(const ReceiverApplication&) const = default;
};

struct ReceiverStatus {
    Volume volume;
    bool muted = false;
    std::vector<ReceiverApplication> applications;
};

enum class PlayerState : std::int32_t { buffering = 0, playing = 1, paused = 2, idle = 3 };

struct MediaStatus {
    std::int64_t mediaSessionId = 0;
    std::int32_t playbackRate = 1;
    PlayerState playerState = PlayerState::idle;
    double currentTime = 0.0;
    std::string contentId;
    // Who sent it (the envelope's source): the transport of the application whose media
    // session it reports. Empty when it came in a reply, whose sender is checked already.
    std::string sourceId;
};

struct MultizoneDevice {
    std::string deviceId;
    std::string name;
    double level = 1.0;
    bool muted = false;
    // Bits 2, 0, 5, 11 and 12 of "capabilities", in this order.
    bool capability2 = false;
    bool capability0 = false;
    bool capability5 = false;
    bool capability11 = false;
    bool capability12 = false;
};

enum class StreamType : std::int32_t { buffered = 0, live = 1 };

struct MediaLoadRequest {
    std::string title;
    std::string contentId;
    std::string imageUrl;  // empty: no image
    bool autoplay = true;
    double currentTime = 0.0;
    std::string contentType;
    StreamType streamType = StreamType::buffered;
};

// The media error codes that have a name in the log; nullptr for any other code.
const char* detailedErrorName(std::int32_t code);

namespace Networking {

// One receiver found on the network, copied by value.
struct DiscoveredDevice {
    std::string id;
    std::string friendlyName;
    std::string model;
    std::string hostName;
    // Numeric (IPv4 dotted or IPv6 text): what the connection and the HTTPS requests use.
    std::string address;
    std::int32_t port = 0;
    std::string status;
    std::string icon;
    bool capability2 = false;
    bool capability0 = false;
    bool isGroup = false;
    bool capability11 = false;
    bool capability12 = false;
    bool hiResAudio = false;
};

}  // namespace Networking

}  // namespace Corvelane::Chromecast
