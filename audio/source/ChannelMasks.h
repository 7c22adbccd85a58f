// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speaker mask a source assumes when its format names only a channel count.

#include <cstdint>

namespace Corvelane::Audio {

// 3 channels 0x7, 4 0x33, 5 0x37, 6 0x3F, 7 0x637, 8 0x63F; any other count front left and
// right (0x3). Any thread.
inline std::uint64_t maskForChannelCount(std::uint32_t count)
{
    switch (count) {
    case 3:
        return 0x7;
    case 4:
        return 0x33;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x637;
    case 8:
        return 0x63F;
    default:
        return 0x3;
    }
}

}  // namespace Corvelane::Audio
