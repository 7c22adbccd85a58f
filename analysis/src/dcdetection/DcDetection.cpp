// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/dcdetection/DcDetection.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vxq {

namespace {
// Walks each channel sample by sample, collecting runs of steps below kStepLimit as flats and
// noting where the smoothed level first and last reaches the signal level; check then sorts the
// finished flats into issues. init must come first, since it sizes the channel states and sets the
// limits, and blocks must arrive in order, because positions are counted from the frames already
// processed. The state of a channel outlives the block, so a flat may span several. A flat still
// open is closed at the last announced sample, so check belongs after the whole stream.
constexpr float kStepLimit = 0.0008f;
constexpr float kSmallestNormal = 1.17549435e-38f; // 2^-126

// Zero counts as positive, so a move from 0 to a positive value is no sign change.
float signOf(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

} // namespace

float smallestMagnitudeAbove(float thresholdDb)
{
    uint32_t lo = 0, hi = 0x7F800000u; // 0 .. +infinity
    auto above = [&](uint32_t bits) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return lin2db(x) > thresholdDb;
    };
    if (above(lo)) return 0.0f;
    if (!above(hi)) return std::numeric_limits<float>::quiet_NaN(); // nothing is above
    // Bisection over bit patterns, which sort like the values they encode: lo is never above the
    // threshold and hi always is, so hi ends as the smallest that is. This relies on lin2db not
    // falling as x grows, and takes about 31 halvings.
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (above(mid) ? hi : lo) = mid;
    }
    float x;
    std::memcpy(&x, &hi, sizeof x);
    return x;
}

void DcDetection::init()
{
    m_channelFlats.assign(m_header.nbChannels, dcFlatStruct{});
    for (auto& flat : m_channelFlats) {
        flat.signalEnd = m_header.nbSamples;
        flat.previousSample = std::numeric_limits<float>::quiet_NaN();
    }
    const float margin = ms2samples(500.0f, static_cast<float>(m_header.sampleRate));
    m_startMarginSamples = margin > 0.0f ? static_cast<uint64_t>(margin) : 0;
    // The comparison comes before the unsigned subtraction so that a stream shorter than the
    // margin cannot wrap. At 44100 Hz the margin is 22050 samples, so a stream of 441000 gets the
    // limit 418950.
    m_endLimitSamples = m_header.nbSamples > m_startMarginSamples && m_header.nbSamples - m_startMarginSamples >= 1
                            ? m_header.nbSamples - m_startMarginSamples
                            : 1;
    // init overwrites these three settings, so the setters have a lasting effect only when called
    // after it.
    m_startSilenceMinLengthMs = 1000.0f;
    m_endSilenceMinLengthMs = 4000.0f;
    setStartEndRmsThresholdDb(-70.0f);
}

void DcDetection::process(const float* samples, int frames)
{
    if (m_header.nbChannels == 2) {
        findFlatsOfPair(samples, frames);
    } else {
        for (uint32_t c = 0; c < m_header.nbChannels; ++c) findFlats(samples, frames, static_cast<int16_t>(c));
    }
    // Advanced once all channels are done, because each walk takes its positions from the same
    // block start.
    m_processedSamples += static_cast<uint64_t>(frames);
}

// One channel's walk through a block. The per-sample state lives in locals: the samples are
// floats, so a store into the channel's state could otherwise alias them for the compiler and
// force every field back to memory.
struct FlatWalk {
    // m_walkOf fills the members from here to nbSamples by position, so their order must match its
    // list. The three after them start from st, which therefore has to be declared before them.
    dcFlatStruct& st;
    double a;
    uint64_t minFlatSamples;
    float crossingLevel;
    float signalLevel;
    uint64_t startMarginSamples;
    uint64_t nbSamples;
    double ss = st.smoothedSquare;
    float prev = st.previousSample;
    uint64_t signalEnd = st.signalEnd;

    // Sample `x` at stream position `p`.
    inline void step(float x, uint64_t p)
    {
        const float square = x * x;
        // One-pole smoothing of the power: at 44100 Hz a is about 0.9993, and a step in the input
        // is about 95% settled after 0.1 s.
        ss = square + a * (ss - square);
        // In silence the power decays without reaching zero; cutting it here keeps subnormal
        // floats out of the level and makes it exactly 0.
        if (ss < kSmallestNormal) ss = 0.0;
        const float level = std::sqrt(static_cast<float>(ss));

        if (level >= signalLevel) {
            if (!st.signalStarted) {
                // The start is never placed before the margin, so sound from the first sample on
                // still gives a start at 500 ms.
                st.signalStart = p > startMarginSamples ? p : startMarginSamples;
                st.signalStarted = true;
            }
            signalEnd = p;
        }

        // NaN for the stream's first sample: never a flat.
        const float step = std::fabs(x - prev);
        // The last announced sample fails this test whatever its step, which closes a flat that
        // runs to the end of the stream.
        if (step < kStepLimit && p + 1 < nbSamples) {
            if (st.flatLength == 0) {
                st.flatStart = p;
                st.flatMaxStep = 0.0f;
                // Starts at full scale and is lowered by this same sample just below; magnitudes
                // above 1 leave it at 1.
                st.flatMinAbs = 1.0f;
                st.flatRmsDb = lin2db(level);
                st.crossingArmed = true;
                st.flatNbCrossings = 0;
                st.lastCrossingSign = 0.0f;
            }
            ++st.flatLength;
            if (step > st.flatMaxStep) st.flatMaxStep = step;
            if (std::fabs(x) < st.flatMinAbs) st.flatMinAbs = std::fabs(x);
            // Crossings are counted with hysteresis: after one, the signal must pass 0.001 (-60
            // dB) on the new side before the next can count. Going from -0.0001 to 0.0001 and back
            // is one crossing, not two.
            if (st.crossingArmed) {
                if (signOf(x) != signOf(prev)) {
                    ++st.flatNbCrossings;
                    st.crossingArmed = false;
                    st.lastCrossingSign = signOf(x);
                }
            } else if (st.lastCrossingSign * x > crossingLevel) {
                st.crossingArmed = true;
            }
        } else if (st.flatLength > 0) {
            st.flatEnd = p;
            // At 44100 Hz 0.5 ms truncates to 22 samples, so a flat is kept from 23 small steps
            // on.
            if (st.flatLength > minFlatSamples) {
                st.flats.push_back({st.flatStart, st.flatEnd, st.flatNbCrossings, st.flatMaxStep, st.flatMinAbs,
                                    st.flatRmsDb});
                ++st.nbFlats;
            }
            st.flatLength = 0;
        }
        prev = x;
    }

    // Has to follow the last step of a block: these three values live only in the walk until then,
    // while the flat fields are written to st directly.
    void finish()
    {
        st.smoothedSquare = ss;
        st.previousSample = prev;
        st.signalEnd = signalEnd;
    }
};

// The walk holds a reference into m_channelFlats, so that vector must not be resized while a walk
// is in use.
FlatWalk DcDetection::m_walkOf(int16_t channel)
{
    const float rate = static_cast<float>(m_header.sampleRate);
    return FlatWalk{m_channelFlats[static_cast<size_t>(channel)],
                    smooth2z0(0.1f, rate),
                    static_cast<uint64_t>(ms2samples(0.5f, rate)),
                    db2lin(-60.0f),
                    m_signalLevel,
                    m_startMarginSamples,
                    m_header.nbSamples};
}

void DcDetection::findFlats(const float* samples, int frames, int16_t channel)
{
    const uint32_t channels = m_header.nbChannels;
    FlatWalk walk = m_walkOf(channel);
    for (int i = 0; i < frames; ++i)
        walk.step(samples[static_cast<size_t>(i) * channels + static_cast<size_t>(channel)],
                  m_processedSamples + static_cast<uint64_t>(i));
    walk.finish();
}

// Both channels of a stereo block in one pass: each channel's smoothing is a serial recurrence,
// and two of them side by side overlap where one alone waits on its previous sample. Each
// channel sees the same operations in the same order as in findFlats.
void DcDetection::findFlatsOfPair(const float* samples, int frames)
{
    FlatWalk left = m_walkOf(0);
    FlatWalk right = m_walkOf(1);
    for (int i = 0; i < frames; ++i) {
        const uint64_t p = m_processedSamples + static_cast<uint64_t>(i);
        left.step(samples[static_cast<size_t>(i) * 2], p);
        right.step(samples[static_cast<size_t>(i) * 2 + 1], p);
    }
    left.finish();
    right.finish();
}

uint32_t DcDetection::check()
{
    const float rate = static_cast<float>(m_header.sampleRate);
    const float oneDb = db2lin(-1.0f);
    uint32_t appended = 0;
    for (uint32_t c = 0; c < m_channelFlats.size(); ++c) {
        dcFlatStruct& st = m_channelFlats[c];
        // Mirrors the margin at the start: the signal never ends later than 500 ms before the end
        // of a stream longer than that.
        if (st.signalEnd > m_endLimitSamples) st.signalEnd = m_endLimitSamples;
        const float S = samples2ms(st.signalStart, rate);
        const float E = samples2ms(st.signalEnd, rate);
        for (const dcFlatInfoStruct& flat : st.flats) {
            const float fs = samples2ms(flat.start, rate);
            const float fe = samples2ms(flat.end, rate);
            const float len = fe - fs;
            const bool startSilenceFlat = S > fs && len > m_startSilenceMinLengthMs;
            // Ten seconds of zeros at 44100 Hz end up here: the signal never starts, so S is 0 and
            // no flat begins before it, while E is 9500 ms and the flat ends near 10000 ms.
            const bool endSilenceFlat = fe > E && len > m_endSilenceMinLengthMs;
            const bool inside = fs > S && E > fe;
            const bool nearStart = flat.start <= m_startMarginSamples && len < 100.0f;
            // A held offset: loud when the flat began, not exactly constant, and crossing zero at
            // most once.
            const bool plateau = flat.maxStep > 0.0f && len > 100.0f && flat.rmsDb > -30.0f && flat.minAbs <= oneDb &&
                                 flat.nbCrossings <= 1;
            const bool longFlat = flat.maxStep > 0.0f && len > 10000.0f;
            // Exact zeros only: no step at all and a smallest magnitude of 0, for more than 3 ms.
            const bool zeroRun = flat.maxStep == 0.0f && len > 3.0f && flat.minAbs == 0.0f;
            const bool nearFullScale = flat.minAbs > oneDb;
            const bool insideIssue =
                inside && !nearStart && (plateau || longFlat || zeroRun || (m_clippingEnabled && nearFullScale));
            if (!startSilenceFlat && !endSilenceFlat && !insideIssue) continue;
            dcIssueType type = digitalSilence;
            // The order settles overlaps: a flat that meets both silence conditions is reported as
            // startSilence.
            if (startSilenceFlat)
                type = startSilence;
            else if (endSilenceFlat)
                type = endSilence;
            else if (plateau || longFlat)
                type = analogSilence;
            m_issueList.push_back({c, static_cast<uint32_t>(type), static_cast<uint32_t>(std::round(fs)),
                                   static_cast<uint32_t>(std::round(fe))});
            ++appended;
        }
    }
    return appended;
}

// Copies the whole list, so the array must have room for issues().size() entries, which after
// several calls of check is more than the last one returned.
void DcDetection::getIssues(dcIssue* issues) const
{
    for (size_t i = 0; i < m_issueList.size(); ++i) issues[i] = m_issueList[i];
}

} // namespace vxq
