// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Silent channels, and for stereo mono in disguise or one channel phase-inverted, from the
// per-channel, sum and difference peaks.

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

class Channel {
public:
    explicit Channel(const wavHeaderInfo_t& header) : m_header(header) {}
    void init();
    void process(const float* samples, int nbFrames);
    // The same stream as one plane per channel (planes[c] holds nbFrames samples).
    void processPlanes(const float* const* planes, int nbFrames);
    bool check(channelIssue& chIssue) const;
    // The peaks so far: per channel, then of the sum and the difference of a stereo pair.
    const std::vector<float>& peaks() const { return m_peaks; }
    float sumPeak() const { return m_sumPeak; }
    float diffPeak() const { return m_diffPeak; }

private:
    wavHeaderInfo_t m_header;
    float m_sumPeak = 0.0f;
    float m_diffPeak = 0.0f;
    std::vector<float> m_peaks;
};

} // namespace vxq
