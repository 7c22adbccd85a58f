// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device's channel layout: a layout tag, a bitmap or a list of channel labels. Tags and
// labels keep the numbering the channel-layout records of audio interfaces commonly use,
// so layouts read from any device layer translate the same way.

#include <cstdint>
#include <vector>

namespace Corvelane::Audio {

struct ChannelLayout {
    enum Tag : std::uint32_t {
        useChannelDescriptions = 0,
        useChannelBitmap = 1u << 16,
        mono = (100u << 16) | 1,
        stereo = (101u << 16) | 2,
        binaural = (106u << 16) | 2,
        ambisonicBFormat = (107u << 16) | 4,
        quadraphonic = (108u << 16) | 4,
        pentagonal = (109u << 16) | 5,
        hexagonal = (110u << 16) | 6,
        mpeg50B = (118u << 16) | 5,
        mpeg51A = (121u << 16) | 6,
        mpeg61A = (125u << 16) | 7,
        mpeg71A = (126u << 16) | 8,
        mpeg71C = (128u << 16) | 8,
        audioUnit70 = (136u << 16) | 7,
        audioUnit60 = (139u << 16) | 6,
    };
    // Labels: 1 left, 2 right, 3 centre, 4 LFE, 5 left surround, 6 right surround,
    // 7 left of centre, 8 right of centre, 9 centre surround, 10 left side, 11 right side.
    std::uint32_t tag = stereo;
    std::uint32_t bitmap = 0;
    std::vector<std::uint32_t> channelLabels;
};

}  // namespace Corvelane::Audio
