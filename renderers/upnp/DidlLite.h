// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DIDL-Lite document that describes one served track to a renderer, and the texts of
// its "res" element. Every value from outside (tags, addresses) goes through the XML
// printer, which escapes it; titles are cut on a character boundary.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Renderers {

struct DidlTrack {
    std::string title;
    std::string artist;    // the first artist; empty: no creator and artist elements
    std::string composer;
    std::string genre;
    std::string coverUrl;  // http(s) only; anything else is left out
    std::string album;
    std::optional<std::int64_t> trackNumber;
};

struct DidlResource {
    std::string url;
    // Present outside raw PCM: the duration in whole seconds and the size in bytes.
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::int64_t> sizeBytes;
    std::string protocolInfo;
    std::uint32_t sampleFrequency = 44100;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 2;
    std::uint32_t bitRate = 0;  // 0: no attribute
};

// At most `maxBytes` bytes of `text`, never ending inside a UTF-8 sequence.
std::string cutUtf8(const std::string& text, std::size_t maxBytes);

// "%d:%02d:%02d.000".
std::string didlDuration(std::int64_t seconds);

// "http-get:*:<mime>" plus the fourth field: ":*" without DLNA; with DLNA the LPCM form
// (raw or container-less PCM) or the plain OP/FLAGS form.
std::string didlProtocolInfo(const std::string& contentType, bool dlna, bool lpcm, bool rawFlags, std::uint32_t channels,
                             std::uint32_t rate);

// The document as the renderer receives it (the XML printer's form, no declaration).
std::string buildDidlLite(const std::string& itemId, const DidlTrack& track, const DidlResource& resource);

}  // namespace Corvelane::Renderers
