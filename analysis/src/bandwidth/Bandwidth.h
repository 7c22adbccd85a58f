// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real bandwidth of a stream from its long-term mean and peak spectra (1024-point Hann
// frames, no overlap): a brick-wall cut below what the rate allows points to a lossy source at
// 48 kHz and below, to upsampling above (or a semi hi-res master when sporadic content remains
// above the cut). Also flags spectra as flat as white noise.

#include "analysis/src/tools/meanfilter/MeanFilter.h"
#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

class Bandwidth {
public:
    static constexpr unsigned int kFrameLength = 1024;
    static constexpr unsigned int kBins = kFrameLength / 2;

    explicit Bandwidth(const wavHeaderInfo_t& header);
    ~Bandwidth();
    Bandwidth(const Bandwidth&) = delete;
    Bandwidth& operator=(const Bandwidth&) = delete;

    void init();
    void process(const float* samples, int nbFrames);
    // The same stream as one plane per channel (planes[c] holds nbFrames samples): what
    // process gives for the interleaved block, with a run copied per channel.
    void processPlanes(const float* const* planes, int nbFrames);
    // spectrumFrequencies and spectrumDb hold kBins floats each.
    bool check(int& detectedBandwidth, bool& semiHires, bandwidthIssue& bwIssue, float* spectrumFrequencies,
               float* spectrumDb, bool& whiteNoise);
    unsigned int freqToIndex(float f) const;
    float idxToFreq(unsigned int k) const;
    float frequencyLimit() const { return m_frequencyLimit; }

private:
    int copyInputSamples(const float* samples, int count, int offset);
    int copyInputPlanes(const float* const* planes, int count, int offset);
    // Fills the frames through copy (count, offset -> frames taken) and analyses each full one.
    template <class Copy>
    void feed(int nbFrames, Copy copy);
    void computeMeanMaxSpectrums();
    void getSpectrum();
    void release();

    wavHeaderInfo_t m_header;
    unsigned int m_expectedFrames;
    unsigned int m_fill = 0;
    float m_frequencyLimit = 0.0f;
    std::vector<float*> m_frameBuffers;  // aligned, kFrameLength each
    std::vector<float*> m_meanSpectra;   // aligned, kBins each
    std::vector<std::vector<float>> m_peakSpectra, m_meanLevels, m_peakLevels, m_noiseLevels;
    std::vector<double> m_cumulativeEnergy;
    float* m_transform = nullptr; // aligned
    float* m_window = nullptr;    // aligned
    std::vector<float> m_magnitudes;
    std::vector<float> m_smoothedMeanLevel, m_smoothedMeanSlope, m_smoothedPeakLevel, m_smoothedPeakSlope;
    MeanFilter m_meanLevelFilter, m_meanSlopeFilter, m_peakLevelFilter, m_peakSlopeFilter;
    bool m_whiteNoise = false;
    bool m_ready = false; // every buffer of init was allocated
};

} // namespace vxq
