// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the stream starts or ends abruptly, from its first and last sample per channel and
// the 1 ms peak and 10 ms RMS at both ends.

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

class HardCut {
public:
    explicit HardCut(const wavHeaderInfo_t& header) : m_header(header) {}
    void init();
    void process(const float* samples, int nbFrames);
    // True when neither end is a hard cut.
    bool check(bool& isStartHardCut, bool& isEndHardCut) const;

private:
    wavHeaderInfo_t m_header;
    std::vector<float> m_startPeaks, m_endPeaks, m_startEnergies, m_endEnergies, m_firstSamples, m_lastSamples;
    uint64_t m_position = 0;
    uint64_t m_w1 = 0;
    uint64_t m_w10 = 0;
    float m_peakThreshold = 0.0f;
    float m_edgeThreshold = 0.0f;
};

} // namespace vxq
