// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One EBU R128 loudness meter (libebur128): momentary, short-term, integrated loudness and
// loudness range, with the library's default channel map and its unbounded block history.
// Fed interleaved floats (full scale 1.0); the integrated loudness and the range can be read
// over several meters at once, which measures their blocks as one programme. One thread at a
// time per meter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Corvelane::Platform {

class LoudnessMeter {
public:
    // Null when the library refuses the channel count or the rate (0 channels, more than 64,
    // rates outside 16 Hz to 2.8224 MHz) or runs out of memory. Any thread.
    static std::unique_ptr<LoudnessMeter> create(std::uint32_t channels, std::uint32_t sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // `frames` interleaved frames of the meter's channel count. False when the library
    // refused them (out of memory).
    bool addFrames(const float* samples, std::size_t frames);

    std::uint32_t channels() const { return m_channels; }
    std::uint32_t sampleRate() const { return m_sampleRate; }

    // Gated integrated loudness in LUFS over all the meters' blocks together: minus infinity
    // when no block passes the gates; NaN for an empty list or a library failure.
    static double integratedLoudness(const std::vector<const LoudnessMeter*>& meters);
    // Loudness range in LU over all the meters' short-term blocks; NaN on a failure.
    static double loudnessRange(const std::vector<const LoudnessMeter*>& meters);

private:
    LoudnessMeter(void* state, std::uint32_t channels, std::uint32_t sampleRate);
    void* m_state = nullptr;
    std::uint32_t m_channels = 0;
    std::uint32_t m_sampleRate = 0;
};

}  // namespace Corvelane::Platform
