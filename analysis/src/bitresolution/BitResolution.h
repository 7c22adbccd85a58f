// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a stream really uses its announced depth: a histogram of the lowest byte of every
// native sample; the stream passes when all 256 values occurred.

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <array>

namespace vxq {

class BitResolution {
public:
    explicit BitResolution(const wavHeaderInfo_t& header) : m_header(header) {}
    // frames x nbChannels left-justified samples, before the float conversion.
    void process(const int32_t* samples, int nbFrames);
    bool check(unsigned char& usedBits) const;

private:
    wavHeaderInfo_t m_header;
    std::array<uint32_t, 256> m_histogram{};
    unsigned char m_usedBits = 0;
};

} // namespace vxq
