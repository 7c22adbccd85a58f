// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bounds every source checks a header against before anything is sized from it.

#include <cstdint>

namespace Corvelane::Audio {

// The fastest PCM rate any source accepts; a header above it is damaged or hostile.
inline constexpr std::uint32_t MaxPcmSampleRate = 1536000;
// The most channels a source delivers.
inline constexpr std::uint32_t MaxSourceChannels = 64;

}  // namespace Corvelane::Audio
