// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decoded blocks of a stream whose sample rate changes part-way (an HLS stream whose
// later segments were encoded at another rate), brought to the rate delivered before the
// change where the output cannot follow it (a sound server held at its running rate, a
// network player sent one format for the whole stream, a device without the new rate):
// blocks of another rate played unconverted sound off pitch and off speed. One converter
// per channel, made again when the rate or the channels change.

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvelane::Audio {

class RateConverter;

class StreamRateFollower {
public:
    StreamRateFollower();
    ~StreamRateFollower();
    StreamRateFollower(const StreamRateFollower&) = delete;
    StreamRateFollower& operator=(const StreamRateFollower&) = delete;

    // Converts the `frames` interleaved frames of `channels` values in `block`, at
    // `inputRate`, to `outputRate`, in place; the frames that came out (0 while the filter
    // fills). False when no converter can be made. Loading thread.
    bool convert(std::vector<double>& block, std::int64_t& frames, std::uint32_t channels, std::uint32_t inputRate,
                 std::uint32_t outputRate);
    // Ends the converted stretch: writes the frames the converters still hold (their filter's
    // delay, the stretch's last milliseconds) into `block`, `channels` values a frame, and
    // sets `frames` to their count, 0 when nothing was converted since the last clear or
    // drain. False when the converters fail. Loading thread.
    bool drain(std::vector<double>& block, std::int64_t& frames);
    // Forgets what the converters hold (after a seek or a new stream). Loading thread.
    void clear();
    // The channels of the stretch converted last (0 before any). Loading thread.
    std::uint32_t channels() const { return std::uint32_t(m_converters.size()); }
    // Whether frames went in since the last clear or drain, and the rate they came at.
    // Loading thread.
    bool holding() const { return m_holding; }
    std::uint32_t inputRate() const { return m_inputRate; }

private:
    std::vector<std::unique_ptr<RateConverter>> m_converters;
    std::uint32_t m_inputRate = 0;
    std::uint32_t m_outputRate = 0;
    // Frames went in since the converters were last cleared or drained.
    bool m_holding = false;
    std::vector<double> m_plane;
    std::vector<double> m_converted;
    std::vector<double> m_out;
};

}  // namespace Corvelane::Audio
