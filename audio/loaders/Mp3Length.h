// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exact number of frames an MP3 file decodes to, known before decoding: from the
// Xing/Info header (minus the encoder delay and padding its LAME tag records), from the VBRI
// header some encoders write instead, or else by walking every frame header of the file.

#include <cstdint>
#include <string>

namespace Corvelane::Audio {

// Frames per channel the file decodes to, or -1 when the file has no MPEG audio frames.
// Reads the file; any thread.
std::int64_t mp3ExactFrames(const std::string& path);

}  // namespace Corvelane::Audio
