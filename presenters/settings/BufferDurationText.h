// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long the loading buffer plays: the line under the buffer size on the audio page, in the
// window and in the remote clients' page. Any thread.

#include <cstdint>
#include <string>

namespace Corvelane::Settings {

// At most the two largest units of hours, minutes and seconds that are not 0, the smaller one
// truncated: "2 h 5 min", "33 min 48 s", "1 h 5 s", "0 s".
std::string shortDurationText(std::uint64_t seconds);

// The half of the loading buffer one play slot holds, as playing time at 44.1 kHz and at the
// device's highest rate: "33 min 48 s @44.1kHz - 7 min 46 s @192kHz". The half is whole MiB of
// `bufferMebibytes` / 2; a channel count of 0 (the audio system not started) counts as two, a
// rate of 0 as 96000, and fewer than 8 bits as two bytes a sample. Each half is cut to 63
// bytes between two characters.
std::string loadingBufferDurationText(std::uint64_t bufferMebibytes, std::uint32_t channelCount,
                                      std::uint32_t deviceRate, std::uint32_t bitsPerSample);

}  // namespace Corvelane::Settings
