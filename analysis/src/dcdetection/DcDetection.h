// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Flats (runs whose value hardly changes from sample to sample) per channel, beside where each
// channel's signal starts and ends by its smoothed RMS level; check sorts the flats into
// silences before and after the signal and, inside it, digital zeros, DC-like plateaus and very
// long near-constant runs.

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <vector>

namespace vxq {

struct dcFlatInfoStruct {
    uint64_t start = 0; // first sample of the flat
    uint64_t end = 0;   // first sample after it
    uint32_t nbCrossings = 0;
    float maxStep = 0.0f;
    float minAbs = 0.0f;
    float rmsDb = 0.0f;
};

struct dcFlatStruct {
    uint32_t nbFlats = 0;
    bool signalStarted = false;
    uint64_t signalStart = 0;
    uint64_t signalEnd = 0;
    double smoothedSquare = 0.0;
    // Positions and lengths in 64 bits: a stream past 2^32 frames must not wrap them.
    uint64_t flatLength = 0;
    uint64_t flatStart = 0;
    uint64_t flatEnd = 0;
    float previousSample = 0.0f;
    float flatMaxStep = 0.0f;
    float flatMinAbs = 0.0f;
    float flatRmsDb = 0.0f;
    bool crossingArmed = false;
    uint32_t flatNbCrossings = 0;
    float lastCrossingSign = 0.0f;
    std::vector<dcFlatInfoStruct> flats;
};

// The smallest magnitude whose level in dB (lin2db) lies above the threshold, found over the
// ordered bit patterns of the non-negative floats: x >= it holds exactly when lin2db(x) is
// above the threshold, so the per-sample test needs no logarithm. NaN when no level is above.
float smallestMagnitudeAbove(float thresholdDb);

struct FlatWalk;

class DcDetection {
public:
    explicit DcDetection(const wavHeaderInfo_t& header) : m_header(header) {}
    void init();
    void process(const float* samples, int frames);
    // One channel of an interleaved block.
    void findFlats(const float* samples, int frames, int16_t channel);
    // Both channels of an interleaved stereo block, with the results of findFlats for each.
    void findFlatsOfPair(const float* samples, int frames);
    // Appends this call's issues and returns how many.
    uint32_t check();
    void getIssues(dcIssue* issues) const;
    const std::vector<dcIssue>& issues() const { return m_issueList; }
    void enableClipping(bool enable) { m_clippingEnabled = enable; }
    void setStartSilenceMinLengthMs(float ms) { m_startSilenceMinLengthMs = ms; }
    void setEndSilenceMinLengthMs(float ms) { m_endSilenceMinLengthMs = ms; }
    void setStartEndRmsThresholdDb(float dB)
    {
        m_startEndRmsThresholdDb = dB;
        m_signalLevel = smallestMagnitudeAbove(dB);
    }

private:
    FlatWalk m_walkOf(int16_t channel);

    wavHeaderInfo_t m_header;
    bool m_clippingEnabled = false;
    uint64_t m_processedSamples = 0;
    uint64_t m_startMarginSamples = 0;
    uint64_t m_endLimitSamples = 1;
    std::vector<dcFlatStruct> m_channelFlats;
    std::vector<dcIssue> m_issueList;
    float m_startSilenceMinLengthMs = 1000.0f;
    float m_endSilenceMinLengthMs = 4000.0f;
    float m_startEndRmsThresholdDb = -70.0f;
    float m_signalLevel = 0.0f; // smallestMagnitudeAbove(m_startEndRmsThresholdDb)
};

} // namespace vxq
