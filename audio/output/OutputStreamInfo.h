// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One output stream of a device with the formats it offers, and the lookups every output
// path uses to pick a format.

#include "audio/output/StreamFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Corvelane::Audio {

struct OutputStreamInfo {
    std::uint32_t streamId = 0;
    std::uint32_t startingChannel = 0;
    std::uint32_t channelCount = 0;
    // False to keep 32-valid-bit formats out of the lookups when 24-bit ones exist.
    bool allow32Bit = true;
    std::vector<StreamFormat> virtualFormats;
    std::uint32_t ioObject = 0;
    std::vector<StreamFormat> physicalFormats;

    // The best non-mixable integer format at `rate` (most valid bits). Any thread.
    bool findIntegerFormat(StreamFormat& out, std::uint32_t rate, std::uint32_t minChannels, bool realtime) const;
    // A format with exactly `validBits` (1 = native DSD) at `rate`. Any thread.
    bool findFormat(StreamFormat& out, std::uint32_t rate, std::uint32_t validBits, std::uint32_t minChannels,
                    bool realtime) const;
    bool hasFormat(std::uint32_t rate, std::uint32_t validBits) const;
    std::uint32_t maxValidBits() const;
    // The diagnostics text of the stream.
    std::string describeFormats() const;

private:
    bool m_excludes32Bit() const;
};

// True when `formats` holds one at `rate` matching `wanted` exactly, or else one with the same
// kind, flags and channels and at least its valid bits.
bool hasCompatibleFormat(std::span<const StreamFormat> formats, std::uint32_t rate, const StreamFormat& wanted);

// The value in lower-case hex digits without leading zeros ("1f"), as the descriptions print
// identifiers and bitmaps.
std::string hexDigits(std::uint64_t value);

// The largest value (0 for none).
std::uint32_t maxOfRates(std::span<const std::uint32_t> rates);

}  // namespace Corvelane::Audio
