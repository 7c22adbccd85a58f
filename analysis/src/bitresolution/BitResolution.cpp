#include "analysis/src/bitresolution/BitResolution.h"

#include <algorithm>

namespace vxq {

void BitResolution::process(const int32_t* samples, int nbFrames)
{
    const int shift = 32 - static_cast<int>(m_header.bitsPerSample);
    const size_t count = static_cast<size_t>(nbFrames) * m_header.nbChannels;
    for (size_t i = 0; i < count; ++i) {
        const auto low = static_cast<unsigned char>(samples[i] >> shift);
        ++m_histogram[low];
        m_usedBits |= low;
    }
}

bool BitResolution::check(unsigned char& usedBits) const
{
    usedBits = m_usedBits;
    return std::all_of(m_histogram.begin(), m_histogram.end(), [](uint32_t n) { return n != 0; });
}

} // namespace vxq
