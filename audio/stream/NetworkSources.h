// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice of the source of an http or https stream, by its MIME type: given by the track,
// or found by probing the address (a length it cannot tell makes the stream live). The types
// are tried in this order: FLAC and Ogg, raw PCM, the FFmpeg stream source's, DSDIFF, DSF,
// MPEG-DASH, HLS.

#include <memory>
#include <string>

namespace Corvelane::Audio {

class AudioFileLoader;

// The unopened source for the stream at `location`, or empty (logged) when no source takes
// its type. Any thread; blocks while the address is probed (at most 20 s).
std::shared_ptr<AudioFileLoader> createNetworkSource(const std::string& location, int maxChannels,
                                                     const std::string& mimeType, const std::string& postData);

}  // namespace Corvelane::Audio
