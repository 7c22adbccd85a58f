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
    bool check(channelIssue& chIssue) const;

private:
    wavHeaderInfo_t m_header;
    float m_sumPeak = 0.0f;
    float m_diffPeak = 0.0f;
    std::vector<float> m_peaks;
};

} // namespace vxq
