// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encoding of wide texts exchanged with the platform string layer.

namespace Corvelane::Util {

// Wide texts are 32-bit code units, UTF-32 little-endian; this is the converter name the
// text conversions pass to ICU and iconv.
inline constexpr const char* wideTextEncoding = "UTF-32LE";

}  // namespace Corvelane::Util
