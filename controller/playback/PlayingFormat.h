// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The format the device plays in, as the output engine last set it.

#include <cstdint>

namespace Corvelane::Controller {

// The device side of what plays, as the engine last set it.
struct PlayingFormat {
    std::uint32_t outputRate = 44100;  // frames per second the engine counts positions in
    std::uint32_t deviceRate = 44100;
    int deviceBits = 16;
    int streamFormat = 0;  // 0 PCM, 1 DSD, 2 and 3 MQA
    int deviceMqaStatus = 0;
    std::uint32_t channels = 2;
    std::uint64_t channelMap = 3;
};

}  // namespace Corvelane::Controller
