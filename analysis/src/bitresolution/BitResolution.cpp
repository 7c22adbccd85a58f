// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/bitresolution/BitResolution.h"

#include <algorithm>

namespace vxq {

void BitResolution::process(const int32_t* samples, int nbFrames)
{
    const int shift = 32 - static_cast<int>(m_header.bitsPerSample);
    const size_t count = static_cast<size_t>(nbFrames) * m_header.nbChannels;
    // Four histograms taken in turn and added up after: an increment need not wait for the
    // previous one's store when two samples in a row share their low byte, and the counts, whole
    // numbers, do not depend on the order they were taken in.
    uint32_t counts[4][256] = {};
    unsigned used = m_usedBits;
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t j = 0; j < 4; ++j) {
            const auto low = static_cast<unsigned char>(samples[i + j] >> shift);
            ++counts[j][low];
            used |= low;
        }
    for (; i < count; ++i) {
        const auto low = static_cast<unsigned char>(samples[i] >> shift);
        ++counts[0][low];
        used |= low;
    }
    for (size_t v = 0; v < 256; ++v) m_histogram[v] += (counts[0][v] + counts[1][v]) + (counts[2][v] + counts[3][v]);
    m_usedBits = static_cast<unsigned char>(used);
}

bool BitResolution::check(unsigned char& usedBits) const
{
    usedBits = m_usedBits;
    return std::all_of(m_histogram.begin(), m_histogram.end(), [](uint32_t n) { return n != 0; });
}

} // namespace vxq
