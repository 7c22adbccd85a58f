// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/IcyMetadataFilter.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::File {

// Parses the spacing of a station's metadata blocks and strips those blocks from the body. The
// filter keeps its two counters between calls, so a block or a run of sound may be split over any
// number of chunks, which must come in order.
std::size_t icyMetadataInterval(const std::string& value)
{
    // Stations space their blocks some kilobytes apart; a count past this is no count.
    constexpr std::size_t kLargest = std::size_t(1) << 24;
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    const auto last = value.find_last_not_of(" \t");
    std::size_t interval = 0;
    for (std::size_t at = first; at <= last; ++at) {
        if (!std::isdigit(static_cast<unsigned char>(value[at])))
            return 0;
        interval = interval * 10 + std::size_t(value[at] - '0');
        // Checked after each digit, so a long row of digits is refused before the number can
        // overflow.
        if (interval > kLargest)
            return 0;
    }
    return interval;
}

void IcyMetadataFilter::filter(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& sound)
{
    sound.clear();
    if (m_interval == 0) {
        sound.assign(bytes, bytes + count);
        return;
    }
    while (count > 0) {
        // Tested before the sound count, which is already refilled while a block is being passed
        // over. With an interval of 4, four bytes are kept, a length byte of 1 skips 16, and 0
        // skips none.
        if (m_metadataLeft > 0) {
            const std::size_t passed = std::min(m_metadataLeft, count);
            m_metadataLeft -= passed;
            bytes += passed;
            count -= passed;
        } else if (m_soundLeft == 0) {
            m_metadataLeft = std::size_t(*bytes) * 16;
            m_soundLeft = m_interval;
            ++bytes;
            --count;
        } else {
            const std::size_t taken = std::min(m_soundLeft, count);
            sound.insert(sound.end(), bytes, bytes + taken);
            m_soundLeft -= taken;
            bytes += taken;
            count -= taken;
        }
    }
}

}  // namespace Corvelane::File
