// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/DidlLite.h"

#include "platform/upnp/IxmlDocument.h"
#include "renderers/upnp/UpnpServices.h"

#include <cstdio>

namespace Corvelane::Renderers {

// Turns one track and its resource into the DIDL-Lite XML a renderer is given, and makes the texts
// that go into it. buildDidlLite fills a single item from the top down: the descriptive elements
// first, then the res element with its attributes and the address as its text. Optional values
// that are missing leave out their element or attribute instead of writing an empty one. cutUtf8
// and didlDuration serve it directly, while the protocol info arrives ready made in the resource.
std::string cutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // The text is longer than the limit here, so text[end] is a valid byte: the first one cut off.
    // For the bytes 61 C3 A9 and a limit of 2 that is A9, a continuation byte, so the cut moves
    // back to C3 and leaves just 61.
    std::size_t end = maxBytes;
    // Back up over continuation bytes to the start of the sequence the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string didlDuration(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds become 1:02:05.000; the hours are not padded.
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.000", static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string didlProtocolInfo(const std::string& contentType, bool dlna, bool lpcm, bool rawFlags, std::uint32_t channels,
                             std::uint32_t rate)
{
    std::string info = "http-get:*:" + contentType;
    if (!dlna)
        return info + ":*";
    // The channels and rate belong to the third field, so they go in before the colon that opens
    // the DLNA field: audio/L16 at 44100 gives audio/L16;channels=2;rate=44100 and then the colon.
    // rawFlags matters in this branch alone.
    if (lpcm)
        return info + ";channels=" + upnpDecimal(channels) + ";rate=" + upnpDecimal(rate) + ":DLNA.ORG_PN=LPCM;" +
               (rawFlags ? "DLNA.ORG_OP=01;DLNA.ORG_FLAGS=8C700000000000000000000000000000"
                         : "DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000");
    return info + ":DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000";
}

namespace {

bool didlFetchable(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void didlText(Platform::IxmlElement& parent, const char* tag, const std::string& value)
{
    parent.appendElement(tag).appendText(value);
}

}  // namespace

std::string buildDidlLite(const std::string& itemId, const DidlTrack& track, const DidlResource& resource)
{
    auto document = Platform::IxmlDocument::create();
    auto root = document.appendElement("DIDL-Lite");
    root.setAttribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    root.setAttribute("xmlns:upnp", "urn:schemas-upnp-org:metadata-1-0/upnp/");
    root.setAttribute("xmlns", "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/");
    root.setAttribute("xmlns:dlna", "urn:schemas-dlna-org:metadata-1-0/");
    auto item = root.appendElement("item");
    item.setAttribute("id", itemId);
    item.setAttribute("parentID", "0");
    item.setAttribute("restricted", "1");
    didlText(item, "dc:title", cutUtf8(track.title, 256));
    if (!track.artist.empty()) {
        didlText(item, "dc:creator", cutUtf8(track.artist, 256));
        didlText(item, "upnp:artist", cutUtf8(track.artist, 256));
    }
    if (!track.composer.empty()) {
        auto author = item.appendElement("upnp:author");
        author.setAttribute("role", "Composer");
        author.appendText(cutUtf8(track.composer, 256));
    }
    if (!track.genre.empty())
        didlText(item, "upnp:genre", cutUtf8(track.genre, 256));
    if (!track.coverUrl.empty() && didlFetchable(track.coverUrl))
        didlText(item, "upnp:albumArtURI", track.coverUrl);
    if (!track.album.empty())
        didlText(item, "upnp:album", track.album);
    // Tests presence, not value: a track number of 0 is still written.
    if (track.trackNumber)
        didlText(item, "upnp:originalTrackNumber", upnpDecimal(*track.trackNumber));
    didlText(item, "upnp:class", "object.item.audioItem.musicTrack");
    auto res = item.appendElement("res");
    if (resource.durationSeconds)
        res.setAttribute("duration", didlDuration(*resource.durationSeconds));
    if (resource.sizeBytes)
        res.setAttribute("size", upnpDecimal(*resource.sizeBytes));
    // Nothing here compares this text with the frequency and channel attributes below, so the
    // caller has to fill both from the same format.
    res.setAttribute("protocolInfo", resource.protocolInfo);
    res.setAttribute("sampleFrequency", upnpDecimal(resource.sampleFrequency));
    res.setAttribute("bitsPerSample", upnpDecimal(resource.bitsPerSample));
    res.setAttribute("nrAudioChannels", upnpDecimal(resource.channels));
    if (resource.bitRate)
        res.setAttribute("bitRate", upnpDecimal(resource.bitRate));
    res.appendText(resource.url);
    return document.toString();
}

}  // namespace Corvelane::Renderers
