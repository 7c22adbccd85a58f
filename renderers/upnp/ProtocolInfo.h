// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A renderer's Sink protocol list read into what the output sends it: the container for
// PCM, the content types, the largest sample size, DSD, and the formats the engine may
// produce. Raw PCM is believed only after the renderer accepted a probe item.

#include "audio/output/StreamFormat.h"
#include "renderers/gapless/ServedStreamFormat.h"
#include "renderers/upnp/UpnpServices.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Renderers {

struct ProtocolInfoSettings {
    std::uint32_t maxPcmRate = 192000;
    std::uint32_t maxPcmBitdepth = 24;
    std::uint32_t maxDsdRate = 0;  // a multiple of 44100 (64, 128, ...)
    bool avoidRawPcm = false;
    bool gaplessWorkaround = false;
    std::string manufacturer;
    std::string deviceName;
    // The container the output used before this selection.
    ContainerKind previousStreamFormat = ContainerKind::wave;
};

struct ProtocolInfoResult {
    ContainerKind streamFormat = ContainerKind::wave;
    std::string formatMime;
    std::string rawPcmMime;
    std::string dsdMime;
    std::uint16_t maxPcmBitDepth = 16;
    std::vector<Audio::StreamFormat> formats;
    std::vector<std::string> sinkList;
    // The list offered usable raw PCM entries (before the probe).
    bool rawOffered = false;
};

// A text from a peer made fit for one log line: control characters become blanks and the
// text is cut to `maxBytes` on a character boundary.
std::string upnpLogSafe(const std::string& text, std::size_t maxBytes = 2048);

// The formats of one PCM or DSD entry as the parser lists them.
Audio::StreamFormat upnpRawPcmFormat(std::uint32_t rate, std::uint16_t bits);
Audio::StreamFormat upnpContainerPcmFormat(std::uint32_t rate, std::uint16_t bits, ContainerKind kind);
Audio::StreamFormat upnpDsdFormat(std::uint32_t multiple, ContainerKind kind);

// Reads `sink`. `probe(rawPcmMime)` offers the raw PCM test item and answers its result
// (2 unreachable: throws "UPnP device disconnected"). Throws the no-PCM text when nothing
// is playable. Worker thread.
ProtocolInfoResult upnpParseProtocolInfo(const std::string& sink, const ProtocolInfoSettings& settings,
                                         const std::function<ActionResult(const std::string& rawPcmMime)>& probe);

}  // namespace Corvelane::Renderers
