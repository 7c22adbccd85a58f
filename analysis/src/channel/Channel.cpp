// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/channel/Channel.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vxq {

namespace {
// Raises running peaks per channel and, for stereo, of left plus right and left minus right, then
// turns them into a verdict. init must size m_peaks first; after that process and processPlanes
// take the stream block by block, both raising the same stored peaks, and check only reads them. A
// level under kSilentDb counts as silence: a peak of 0.001 is -60 dB and silent, one of 0.01 is
// -40 dB and not.
constexpr float kSilentDb = -50.0f;

// Running maxima of |x| in eight lanes, folded into one at the end. What one running maximum
// gives, bit for bit: no magnitude is -0 and a NaN never replaces a lane's value, so the order
// of the comparisons cannot change the largest.
struct Peaks {
    float lanes[8];
    explicit Peaks(float peak) { std::fill(std::begin(lanes), std::end(lanes), peak); }
    // The stored value must stay the first argument: std::max returns it when the comparison
    // fails, which is what keeps a NaN out.
    void take(int j, float x) { lanes[j] = std::max(lanes[j], std::fabs(x)); }
    float largest() const
    {
        float peak = lanes[0];
        for (int j = 1; j < 8; ++j) peak = std::max(peak, lanes[j]);
        return peak;
    }
};
} // namespace

void Channel::init() { m_peaks.assign(m_header.nbChannels, 0.0f); }

void Channel::process(const float* samples, int nbFrames)
{
    const uint32_t channels = m_header.nbChannels;
    if (channels == 2) {
        // Stereo in one pass: both channel peaks beside the sum and difference peaks.
        float left = m_peaks[0], right = m_peaks[1], sumPeak = m_sumPeak, diffPeak = m_diffPeak;
        for (int f = 0; f < nbFrames; ++f) {
            const float l = samples[2 * static_cast<size_t>(f)], r = samples[2 * static_cast<size_t>(f) + 1];
            left = std::max(left, std::fabs(l));
            right = std::max(right, std::fabs(r));
            sumPeak = std::max(sumPeak, std::fabs(l + r));
            diffPeak = std::max(diffPeak, std::fabs(l - r));
        }
        m_peaks[0] = left, m_peaks[1] = right, m_sumPeak = sumPeak, m_diffPeak = diffPeak;
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        float peak = m_peaks[c];
        for (int f = 0; f < nbFrames; ++f) peak = std::max(peak, std::fabs(samples[static_cast<size_t>(f) * channels + c]));
        m_peaks[c] = peak;
    }
}

void Channel::processPlanes(const float* const* planes, int nbFrames)
{
    const uint32_t channels = m_header.nbChannels;
    if (channels != 2) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Each lane starts from the stored peak, so largest also covers the earlier blocks.
            Peaks peak(m_peaks[c]);
            int f = 0;
            for (; f + 8 <= nbFrames; f += 8)
                for (int j = 0; j < 8; ++j) peak.take(j, planes[c][f + j]);
            // Frames left over after the rounds of eight go to lane 0: of 19 frames, two rounds
            // take 16 and lane 0 takes 3.
            for (; f < nbFrames; ++f) peak.take(0, planes[c][f]);
            m_peaks[c] = peak.largest();
        }
        return;
    }
    const float* left = planes[0];
    const float* right = planes[1];
    Peaks l(m_peaks[0]), r(m_peaks[1]), sum(m_sumPeak), diff(m_diffPeak);
    auto take = [&](int j, int f) {
        l.take(j, left[f]);
        r.take(j, right[f]);
        sum.take(j, left[f] + right[f]);
        diff.take(j, left[f] - right[f]);
    };
    int f = 0;
    for (; f + 8 <= nbFrames; f += 8)
        for (int j = 0; j < 8; ++j) take(j, f + j);
    for (; f < nbFrames; ++f) take(0, f);
    m_peaks[0] = l.largest(), m_peaks[1] = r.largest(), m_sumPeak = sum.largest(), m_diffPeak = diff.largest();
}

bool Channel::check(channelIssue& chIssue) const
{
    chIssue = chNone;
    bool verdict = true;
    uint32_t silent = 0;
    for (float peak : m_peaks) {
        if (lin2db(peak) < kSilentDb) {
            chIssue = chMuted;
            verdict = false;
            ++silent;
        }
    }
    // One silent channel gives chMuted; chEmpty replaces it when all of them are silent.
    if (silent == m_header.nbChannels) chIssue = chEmpty;
    if (!verdict) return false;
    if (m_header.nbChannels != 2) return true;
    // Identical channels cancel in the difference, whose peak of 0 gives -888 dB. Silent channels
    // have returned by now, so an empty pair, whose difference is 0 too, is not taken for mono.
    if (lin2db(m_diffPeak) < kSilentDb) {
        chIssue = chMono;
        verdict = false;
    }
    // Opposite channels cancel in the sum: 0.5 and -0.5 add up to 0.
    if (lin2db(m_sumPeak) < kSilentDb) {
        chIssue = chPhaseInverted;
        return false;
    }
    return verdict;
}

} // namespace vxq
