// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a rate converter still holds, and how much of a block's output still fits the slot:
// the two counts the loading tasks keep in step with the converter, each computed in one place.

#include <algorithm>
#include <cstdint>

namespace Corvelane::Audio {

// Output frames a converter fed `fed` input frames at `inputRate` still owes at `outputRate`
// after giving `produced`. Never negative: a converter whose rounding gives a frame ahead of
// the nominal ratio owes nothing, and a negative count would later be read as a huge drain
// or continuation share. Any thread.
constexpr std::int64_t heldConverterFrames(std::int64_t fed, std::int64_t produced, std::uint32_t inputRate,
                                           std::uint32_t outputRate)
{
    if (inputRate == 0)
        return 0;
    return std::max<std::int64_t>(0, fed * std::int64_t(outputRate) / std::int64_t(inputRate) - produced);
}

// Frames of a block's output that fit a slot which holds `limitFrames` in all, `loaded` of
// them written, when the block begins with `carriedOut` frames that belong to the previous
// track. A drained tail longer than the room left is cut at the limit; none when the slot is
// already full. Any thread.
constexpr std::int64_t framesWithinLimit(std::int64_t limitFrames, std::int64_t carriedOut, std::int64_t loaded)
{
    return std::max<std::int64_t>(0, limitFrames + carriedOut - loaded);
}

}  // namespace Corvelane::Audio
