// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Analog clicks: a bipolar spike a fraction of a millisecond wide, far above the surrounding
// signal and its slope, found in 12 ms frames that overlap by half, each click reported once.

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

class Aclick {
public:
    explicit Aclick(const wavHeaderInfo_t& header) : m_header(header) {}
    void init();
    void process(const float* samples, int nbFrames);
    // The same stream as one plane per channel (planes[c] holds nbFrames samples): what
    // process gives for the interleaved block, with a run copied per channel.
    void processPlanes(const float* const* planes, int nbFrames);
    int check() const { return static_cast<int>(m_issues.size()); }
    void getIssues(aclickIssue* out) const;
    const std::vector<aclickIssue>& issues() const { return m_issues; }

private:
    int copyInputSamples(const float* samples, int count, int offset);
    int copyInputPlanes(const float* const* planes, int count, int offset);
    // Fills the frames through copy (count, offset -> frames taken) and analyses each full one.
    template <class Copy>
    void feed(int nbFrames, Copy copy);
    void computeFrameClickDetector();
    void manageOverlap();

    wavHeaderInfo_t m_header;
    float m_frameDuration = 0.012f;
    float m_hopFraction = 0.5f;
    int m_frameLength = 0;
    uint32_t m_fill = 0;
    std::vector<std::vector<float>> m_frames;
    std::vector<float> m_slopes; // one run of m_frameLength - 1 per channel
    std::vector<float> m_slopeSums, m_slopeMaxima; // per channel, of the frame being analysed
    uint64_t m_frameStart = 0;
    std::vector<uint64_t> m_lastMinimum;
    std::vector<uint64_t> m_lastMaximum;
    std::vector<aclickIssue> m_issues;
};

} // namespace vxq
