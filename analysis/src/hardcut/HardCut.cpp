// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/hardcut/HardCut.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <algorithm>
#include <cmath>

namespace vxq {

// Gathers edge samples, peaks and energies while the stream passes, then judges both ends in
// check. init must run first, as it sizes the per-channel vectors and sets the window lengths, 44
// and 441 frames at 44100 Hz. process finds the end windows from the announced sample count and
// its own running position, so blocks must come in order and without gaps.
void HardCut::init()
{
    const float rate = static_cast<float>(m_header.sampleRate);
    m_w1 = static_cast<uint64_t>(ms2samples(1.0f, rate));
    m_w10 = static_cast<uint64_t>(ms2samples(10.0f, rate));
    m_peakThreshold = db2lin(-40.0f);
    m_edgeThreshold = db2lin(-80.0f);
    for (auto* v : {&m_startPeaks, &m_endPeaks, &m_startEnergies, &m_endEnergies, &m_firstSamples, &m_lastSamples})
        v->assign(m_header.nbChannels, 0.0f);
}

void HardCut::process(const float* samples, int nbFrames)
{
    const uint32_t channels = m_header.nbChannels;
    const uint64_t n = m_header.nbSamples;
    // Unsigned on purpose: a stream shorter than a window has no end window of that length.
    const uint64_t endPeakFrom = n - m_w1;
    const uint64_t endEnergyFrom = n - m_w10;
    const uint64_t blockStart = m_position;
    // Moved on before visit is used, which takes it as the end of this block.
    m_position += static_cast<uint64_t>(nbFrames);
    // Only the frames inside one of the windows or at the last position matter.
    auto visit = [&](uint64_t from, uint64_t to) {
        from = std::max(from, blockStart);
        to = std::min(to, m_position);
        for (uint64_t p = from; p < to; ++p) {
            const float* frame = samples + static_cast<size_t>(p - blockStart) * channels;
            for (uint32_t c = 0; c < channels; ++c) {
                const float x = frame[c];
                if (p == 0) m_firstSamples[c] = x;
                if (p == n - 1) m_lastSamples[c] = x;
                if (p < m_w1) m_startPeaks[c] = std::max(m_startPeaks[c], std::fabs(x));
                if (p >= endPeakFrom) m_endPeaks[c] = std::max(m_endPeaks[c], std::fabs(x));
                if (p < m_w10) m_startEnergies[c] += x * x;
                if (p >= endEnergyFrom) m_endEnergies[c] += x * x;
            }
        }
    };
    const uint64_t startEnd = std::max(m_w10, m_w1);
    // n - 1 keeps the last sample in reach even when both end windows are empty or have wrapped.
    const uint64_t endFrom = std::min({endPeakFrom, endEnergyFrom, n - 1});
    // When the two ranges meet, one pass covers the block, so no energy is added twice. With 300
    // frames at 44100 Hz the peak window starts at 256, before 441, and the whole stream is
    // visited.
    if (endFrom <= startEnd) {
        visit(0, m_position);
    } else {
        visit(0, startEnd);
        visit(endFrom, UINT64_MAX); // frames accepted past the description fall in the end windows too
    }
}

bool HardCut::check(bool& isStartHardCut, bool& isEndHardCut) const
{
    isStartHardCut = false;
    isEndHardCut = false;
    const float w10 = static_cast<float>(m_w10);
    for (size_t c = 0; c < m_firstSamples.size(); ++c) {
        // An edge sample at or below 0.0001 (-80 dB) clears the channel at this end, however loud
        // what follows is.
        if (std::fabs(m_firstSamples[c]) > m_edgeThreshold) {
            const float rmsStart = std::sqrt(m_startEnergies[c] / w10);
            // Either the first millisecond is loud, above 0.01 (-40 dB), or the first sample
            // stands out from its own surroundings: 0.001 against an RMS of 0.0005 is a cut. One
            // such channel is enough.
            if (m_startPeaks[c] > m_peakThreshold || std::fabs(m_firstSamples[c]) > rmsStart) isStartHardCut = true;
        }
        if (std::fabs(m_lastSamples[c]) > m_edgeThreshold) {
            const float rmsEnd = std::sqrt(m_endEnergies[c] / w10);
            if (m_endPeaks[c] > m_peakThreshold || std::fabs(m_lastSamples[c]) > rmsEnd) isEndHardCut = true;
        }
    }
    return !isStartHardCut && !isEndHardCut;
}

} // namespace vxq
