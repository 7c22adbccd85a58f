// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the stream input's tests check their sources with: everything a source delivers,
// the ffmpeg program's decode of the same input, and comparisons that print no bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "tests/support/TempDir.h"

namespace Corvelane::Testing {

// The factory's source for a network address, every channel read in its own place.
std::shared_ptr<Audio::AudioFileLoader> openNetworkSource(const std::string& url, const std::string& mimeType = "");
// Everything the source delivers as interleaved floats, and the last read's status.
std::vector<float> readAllFloats(Audio::AudioFileLoader& source, std::int32_t& status);
// What `ffmpeg [options] -i input -f f32le` gives; empty when ffmpeg fails.
std::vector<float> ffmpegDecode(TempDir& dir, const std::string& input, const std::string& options = "");

::testing::AssertionResult sameSamples(const std::vector<float>& got, const std::vector<float>& expected);
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected);

}  // namespace Corvelane::Testing
