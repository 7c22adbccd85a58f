// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a device takes DSD: not at all, packed in PCM words, or as native one-bit data.

#include <string_view>

namespace Corvelane::Audio {

enum class DsdCapability : int {
    none = 0,
    twoBytesIn32BitPcm = 1,
    playbackDesigns = 2,
    dcsScheme1 = 3,
    dop10 = 4,
    dop11 = 5,
    rawMsbFirst = 6,
    rawLsbFirst = 7,
    raw8Bit = 8,
    raw16BitMsb = 9,
    raw16BitLsb = 10,
    raw32BitMsb = 11,
    raw32BitLsb = 12,
};

// The diagnostics text; empty for the values that print the PCM-conversion text instead.
std::string_view dsdCapabilityText(DsdCapability capability);

}  // namespace Corvelane::Audio
