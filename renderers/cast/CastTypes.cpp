// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastTypes.h"

#include <array>

namespace Corvelane::Chromecast {

namespace {

// Turns channel ids into namespace texts and short log names, finds the id of a received
// namespace, and names media error codes. One table serves both directions: a ChannelId's number
// is its index there, so the order of the strings must follow the enum, and so must the order of
// the log names.
const std::array<std::string, 8>& castNamespaceTexts()
{
    static const std::array<std::string, 8> texts = {
        "urn:x-cast:com.google.cast.tp.deviceauth",
        "urn:x-cast:com.google.cast.tp.connection",
        "urn:x-cast:com.google.cast.tp.heartbeat",
        "urn:x-cast:com.google.cast.receiver",
        "urn:x-cast:com.google.cast.media",
        "urn:x-cast:com.google.cast.receiver.discovery",
        "urn:x-cast:com.google.cast.setup",
        "urn:x-cast:com.google.cast.multizone",
    };
    return texts;
}

}  // namespace

const std::string& namespaceText(ChannelId id)
{
    // A static string, so that an unknown id still yields a reference that outlives the call.
    static const std::string none;
    // A negative id becomes a huge index here, so the single comparison with the size refuses both
    // ends.
    const auto index = static_cast<std::size_t>(id);
    return index < castNamespaceTexts().size() ? castNamespaceTexts()[index] : none;
}

const char* channelName(ChannelId id)
{
    static const char* const names[] = {"auth", "connection", "heartbeat", "receiver",
                                        "media", "discovery", "setup", "multizone"};
    const auto index = static_cast<std::size_t>(id);
    return index < 8 ? names[index] : "unknown";
}

bool channelForNamespace(const std::string& text, ChannelId& id)
{
    const auto& texts = castNamespaceTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) {
            id = static_cast<ChannelId>(i);
            return true;
        }
    // `id` keeps whatever the caller put there, so it may be read only after true.
    return false;
}

const char* detailedErrorName(std::int32_t code)
{
    switch (code) {
    case 100: return "mediaUnknown";
    case 101: return "mediaAborted";
    case 102: return "mediaDecode";
    case 103: return "mediaNetwork";
    case 104: return "mediaSrcNotSupported";
    case 110: return "sourceBufferFailure";
    default: return nullptr;
    }
}

}  // namespace Corvelane::Chromecast
