// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Cast v2 envelope and the device-authentication messages in their protocol-buffers
// form. The generated schema stays inside CastEnvelope.cpp: everything else sees these plain
// values.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Chromecast {

struct CastEnvelope {
    std::string sourceId;
    std::string destinationId;
    std::string namespaceText;
    bool binary = false;
    // The text payload, or the binary one when `binary`.
    std::string payload;
};

// The envelope in the binary form (protocol version 0 written out); empty when it cannot be
// serialised. Any thread.
std::string serializeEnvelope(const CastEnvelope& envelope);
// None when the bytes are not an envelope with every required field (an empty frame
// included). Any thread.
std::optional<CastEnvelope> parseEnvelope(const std::string& bytes);

// A device-authentication message holding an empty challenge: the two bytes 0A 00.
std::string authChallengeBytes();

struct AuthReply {
    enum class Kind { unreadable, error, response, neither } kind = Kind::unreadable;
    std::int32_t errorType = 0;
};
// Reads a receiver's authentication reply; the error part is tested before the response.
AuthReply parseAuthReply(const std::string& bytes);

// Sends the protocol-buffers library's own messages to the program's log instead of standard
// error. Once per process; later calls do nothing. Any thread.
void routeProtobufLog();

}  // namespace Corvelane::Chromecast
