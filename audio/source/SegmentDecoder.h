// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inner source that decodes one media segment of an adaptive stream (MPEG-DASH, HLS).

#include <memory>
#include <string>

#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/ByteReader.h"

namespace Corvelane::Audio {

class AudioFileLoader;

// A source opened on the segment `reader` delivers, fitted to `device`; empty when the
// segment's content type names nothing this build decodes, when it does not open, or when
// anything throws. `location` is the reader's own location (for the log). Any thread
// (blocks while the segment's first bytes arrive).
std::shared_ptr<AudioFileLoader> createSegmentDecoder(std::shared_ptr<ByteReader> reader, const std::string& location,
                                                      int maxChannels, const AudioDeviceDescription& device,
                                                      const std::string& mimeType);

}  // namespace Corvelane::Audio
