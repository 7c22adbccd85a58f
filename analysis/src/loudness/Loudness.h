// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Integrated loudness (400 ms blocks overlapping by 75 %, absolute gate -70, relative gate 10
// below) through a high shelf and a high-pass that follow the sample rate, and the plain sample
// peak of the unweighted input.

#include "analysis/src/tools/biquad/Biquad.h"
#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

class Loudness {
public:
    explicit Loudness(const wavHeaderInfo_t& header);
    void init();
    void process(const float* samples, int nbFrames);
    // The same stream as one plane per channel (planes[c] holds nbFrames samples): what process
    // gives for the interleaved block, filtered in one pass straight into the blocks.
    void processPlanes(const float* const* planes, int nbFrames);
    // Returns true; lufs -888 when no block passes the gates, dbfs -888 for digital silence.
    bool check(float& lufs, float& dbfs);
    static float meanSquareToLoudness(float meanSquare);
    int expectedBlocks() const { return m_numberOfBlocks; }
    // Per channel, the mean square of every block completed so far.
    const std::vector<std::vector<float>>& blockMeanSquares() const { return m_blockMeanSquares; }

private:
    void prepareBuffers(const float* samples, int nbFrames);
    int copyFilteredSamples(int count, int offset);
    // Fills the blocks through fill (count, offset -> frames taken) and measures each full one.
    template <class Fill>
    void feed(int nbFrames, Fill fill);
    void computeFrameLoudness();
    void manageOverlap();

    wavHeaderInfo_t m_header;
    int m_fill = 0;
    int m_blockIndex = 0;
    Biquad m_shelf;
    Biquad m_highPass;
    std::vector<float> m_work;
    float m_blockDuration = 0.4f;
    float m_hopFraction = 0.25f;
    float m_channelGains[6] = {1, 1, 1, 1, 1.41f, 1.41f};
    int m_numberOfBlocks = 1;
    int m_blockLength = 0;
    float m_duration = 0.0f;
    std::vector<std::vector<float>> m_blockBuffers;
    // Per channel, the mean square of every block so far. Grown as blocks complete rather than
    // sized from the description: a block is accepted whole past nbSamples, so more blocks can
    // complete than the description predicts.
    std::vector<std::vector<float>> m_blockMeanSquares;
    std::vector<float> m_blockLoudness;
    float m_samplePeak = 0.0f;
};

} // namespace vxq
