// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Multichannel second-order filter (direct form I) over interleaved frames, filtered in
// place; the state carries across calls so a stream can be filtered block by block.

#include <vector>

namespace vxq {

enum eBiquadTypeEnum : int {
    biquadBypass = 0,
    biquadLowPass = 1,
    biquadHighPass = 2,
    biquadBandPass = 3,
    biquadPeak = 4,
    biquadLowShelf = 5,  // quality taken as the shelf slope
    biquadHighShelf = 6, // quality taken as Q
    biquadAllPass = 7,   // any value above behaves as bypass
};

class Biquad {
public:
    Biquad(int nbChannels, float sampleRate);
    void setNbChannels(int nbChannels); // clears the state
    void setSampleRate(float sampleRate);
    void setFrequency(float frequency);
    void setQuality(float quality);
    void setGain(float gainDb);
    void setType(eBiquadTypeEnum type);
    void setParameters(float frequency, float quality, float gainDb, eBiquadTypeEnum type);
    void computeCoeffs();
    void process(float* samples, int nbFrames);
    // first then second over planar channels (in[c] and out[c] hold nbFrames samples; out may
    // be in): the samples first.process and second.process give over the same frames
    // interleaved, in one pass. Both filters have the same number of channels.
    static void processInSeries(Biquad& first, Biquad& second, const float* const* in, float* const* out,
                                int nbFrames);

private:
    int m_nbChannels;
    float m_sampleRate;
    float m_frequency = 100.0f;
    float m_quality = 1.0f;
    float m_gain = 0.0f;
    eBiquadTypeEnum m_type = biquadBypass;
    float m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    std::vector<float> m_state; // per channel x1, x2, y1, y2
};

} // namespace vxq
