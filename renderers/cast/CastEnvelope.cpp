// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastEnvelope.h"

#include "foundation/log/Log.h"

#include "cast_channel.pb.h"

#include <google/protobuf/stubs/logging.h>

#include <mutex>

namespace Corvelane::Chromecast {

namespace {

// Converts between the plain envelope values and their serialised protocol-buffers form, and
// builds and reads the payloads of the device-authentication exchange. Outgoing fields are copied
// into a generated message and written to a byte string; incoming bytes are parsed into one and
// copied out, so no generated type leaves these functions. Serialising an envelope and both
// parsers first install the log handler, because the library reports malformed input through its
// own log. The only state shared between calls is the flag that makes this happen once.
void castProtobufLogHandler(google::protobuf::LogLevel level, const char* file, int line, const std::string& message)
{
    // Levels above error, such as fatal, also become errors; whatever lies below warning goes to
    // the debug log.
    const int ourLevel = level >= google::protobuf::LOGLEVEL_ERROR     ? Util::LogError
                         : level == google::protobuf::LOGLEVEL_WARNING ? Util::LogWarning
                                                                       : Util::LogDebug;
    logMessage("Chromecast: protocol buffers: " + message, ourLevel);
}

}  // namespace

void routeProtobufLog()
{
    static std::once_flag once;
    // A second thread arriving during the first call waits here until the handler is set, so its
    // own parsing cannot log before that.
    std::call_once(once, [] { google::protobuf::SetLogHandler(castProtobufLogHandler); });
}

std::string serializeEnvelope(const CastEnvelope& envelope)
{
    routeProtobufLog();
    cast_channel::CastMessage message;
    message.set_protocol_version(cast_channel::CastMessage::CASTV2_1_0);
    message.set_source_id(envelope.sourceId);
    message.set_destination_id(envelope.destinationId);
    message.set_namespace_(envelope.namespaceText);
    // Only the payload field matching the declared type is filled.
    if (envelope.binary) {
        message.set_payload_type(cast_channel::CastMessage::BINARY);
        message.set_payload_binary(envelope.payload);
    } else {
        message.set_payload_type(cast_channel::CastMessage::STRING);
        message.set_payload_utf8(envelope.payload);
    }
    std::string bytes;
    if (!message.SerializeToString(&bytes)) return {};
    return bytes;
}

std::optional<CastEnvelope> parseEnvelope(const std::string& bytes)
{
    routeProtobufLog();
    cast_channel::CastMessage message;
    if (!message.ParseFromString(bytes)) return std::nullopt;
    CastEnvelope envelope;
    envelope.sourceId = message.source_id();
    envelope.destinationId = message.destination_id();
    envelope.namespaceText = message.namespace_();
    envelope.binary = message.payload_type() == cast_channel::CastMessage::BINARY;
    // The declared type picks the field, not which field is present; if that one is absent, the
    // payload comes out empty.
    envelope.payload = envelope.binary ? message.payload_binary() : message.payload_utf8();
    return envelope;
}

std::string authChallengeBytes()
{
    cast_channel::DeviceAuthMessage message;
    // The challenge must be present though empty, or nothing is written.
    message.mutable_challenge();
    std::string bytes;
    message.SerializeToString(&bytes);
    return bytes;
}

AuthReply parseAuthReply(const std::string& bytes)
{
    routeProtobufLog();
    cast_channel::DeviceAuthMessage message;
    AuthReply reply;
    // The reply still has its default kind here, unreadable, which keeps bytes that fail to parse
    // apart from a message that parses but holds neither part.
    if (!message.ParseFromString(bytes)) return reply;
    if (message.has_error()) {
        reply.kind = AuthReply::Kind::error;
        reply.errorType = message.error().error_type();
    } else if (message.has_response()) {
        reply.kind = AuthReply::Kind::response;
    } else {
        reply.kind = AuthReply::Kind::neither;
    }
    return reply;
}

}  // namespace Corvelane::Chromecast
