// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every JSON payload sent to a receiver, and the readers of what it answers. A payload is one
// compact object: "type" first, the message's own members in a fixed order, "requestId" last;
// doubles always carry a fraction (0.0), integers never do.

#include "renderers/cast/CastTypes.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Chromecast {

// {"type":<type>,"requestId":<id>}: CONNECT, CLOSE, PING, PONG, receiver GET_STATUS.
std::string plainPayload(const std::string& type, std::int64_t requestId);
std::string launchPayload(const std::string& appId, std::int64_t requestId);
std::string stopApplicationPayload(const std::string& sessionId, std::int64_t requestId);
std::string setVolumeLevelPayload(double level, std::int64_t requestId);
std::string setMutedPayload(bool muted, std::int64_t requestId);
std::string loadPayload(const MediaLoadRequest& request, const std::string& sessionId, std::int64_t requestId);
// PLAY, PAUSE and media STOP.
std::string mediaSessionPayload(const std::string& type, std::int64_t mediaSessionId, std::int64_t requestId);
std::string seekPayload(const std::string& sessionId, double seconds, std::int64_t mediaSessionId,
                        std::int64_t requestId);
std::string mediaGetStatusPayload(const std::string& sessionId, std::int64_t requestId);

// The readers never fail: a missing member or one of the wrong type keeps its default.
ReceiverStatus readReceiverStatus(const rapidjson::Value& status);
MediaStatus readMediaStatus(const rapidjson::Value& entry);
// Throws std::runtime_error "Chromecast: erroneous multizone device json received" when
// "deviceId" or "name" is not a string.
MultizoneDevice readMultizoneDevice(const rapidjson::Value& device);

// The first entry of the payload's "status" array; none when the payload does not parse, is
// not an object or has no non-empty "status" array.
std::optional<MediaStatus> firstMediaStatus(const std::string& payload);
// The media sessions a MEDIA_STATUS lists, in order: empty when it lists none; nothing when
// the payload holds no "status" array.
std::optional<std::vector<MediaStatus>> mediaStatusesOf(const std::string& payload);
// The payload's "status" object read as a receiver status; none without one.
std::optional<ReceiverStatus> receiverStatusOf(const std::string& payload);
// The integer "requestId" of a payload, when it has one that fits 64 bits.
std::optional<std::int64_t> requestIdOf(const std::string& payload);

}  // namespace Corvelane::Chromecast
