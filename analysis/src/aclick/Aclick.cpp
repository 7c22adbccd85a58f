// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/aclick/Aclick.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vxq {

// Splits the incoming stream into half-overlapping frames per channel and tests each full frame
// for one short bipolar spike. process and processPlanes differ just in the copy step they hand to
// feed, which repeats fill, analyse, shift. m_fill (samples waiting per channel) and m_frameStart
// (stream position of the frame's first sample) persist between calls, so blocks may be of any
// size. init has to run before the first block; until then m_frameLength is 0 and feed returns at
// once. Findings collect in m_issues until getIssues copies them out.
void Aclick::init()
{
    m_frameDuration = 0.012f;
    m_hopFraction = 0.5f;
    m_frameLength = static_cast<int>(ms2samples(m_frameDuration * 1000.0f, static_cast<float>(m_header.sampleRate)));
    m_frames.assign(m_header.nbChannels, std::vector<float>(static_cast<size_t>(m_frameLength), 0.0f));
    m_slopes.assign(static_cast<size_t>(std::max(m_frameLength - 1, 0)) * m_header.nbChannels, 0.0f);
    m_slopeSums.assign(m_header.nbChannels, 0.0f);
    m_slopeMaxima.assign(m_header.nbChannels, 0.0f);
    m_lastMinimum.assign(m_header.nbChannels, 0);
    m_lastMaximum.assign(m_header.nbChannels, 0);
}

int Aclick::copyInputSamples(const float* samples, int count, int offset)
{
    // Takes no more than the frame has room for; feed comes back for the rest once the frame has
    // been analysed and shifted.
    const int n = std::min(count, m_frameLength - static_cast<int>(m_fill));
    const uint32_t channels = m_header.nbChannels;
    for (int f = 0; f < n; ++f) {
        const float* frame = samples + static_cast<size_t>(offset + f) * channels;
        for (uint32_t c = 0; c < channels; ++c) m_frames[c][m_fill + static_cast<uint32_t>(f)] = frame[c];
    }
    m_fill += static_cast<uint32_t>(n);
    return n;
}

int Aclick::copyInputPlanes(const float* const* planes, int count, int offset)
{
    const int n = std::min(count, m_frameLength - static_cast<int>(m_fill));
    for (uint32_t c = 0; c < m_header.nbChannels; ++c)
        std::copy_n(planes[c] + offset, n, m_frames[c].data() + m_fill);
    m_fill += static_cast<uint32_t>(n);
    return n;
}

template <class Copy>
void Aclick::feed(int nbFrames, Copy copy)
{
    // One slope needs two samples. A length of 1 would also give a hop of 0 and a length of 0
    // would copy nothing, so in both cases the loop below would never end.
    if (m_frameLength < 2) return;
    int offset = 0;
    while (offset < nbFrames) {
        offset += copy(nbFrames - offset, offset);
        if (static_cast<int>(m_fill) == m_frameLength) {
            // Analysis comes before the shift because it needs the whole frame and the
            // m_frameStart that belongs to it. With a length of 576, a first block of 1000 is
            // taken as 576, 288 and 136, giving two analyses and leaving 424 samples waiting.
            computeFrameClickDetector();
            manageOverlap();
        }
    }
}

void Aclick::process(const float* samples, int nbFrames)
{
    feed(nbFrames, [&](int count, int offset) { return copyInputSamples(samples, count, offset); });
}

void Aclick::processPlanes(const float* const* planes, int nbFrames)
{
    feed(nbFrames, [&](int count, int offset) { return copyInputPlanes(planes, count, offset); });
}

void Aclick::manageOverlap()
{
    const auto hop = static_cast<int>(m_hopFraction * static_cast<float>(m_frameLength));
    const int keep = m_frameLength - hop;
    // The two ranges can overlap, hence memmove: a length of 529 gives a hop of 264 and keeps 265
    // samples.
    for (auto& frame : m_frames) std::memmove(frame.data(), frame.data() + hop, static_cast<size_t>(keep) * sizeof(float));
    m_fill = static_cast<uint32_t>(keep);
    m_frameStart += static_cast<uint64_t>(hop);
}

namespace {

// Slopes of one channel's frame, the sum of their magnitudes (in order) and the largest.
struct SlopeWalk {
    const float* x;
    float* slopes;
    float sumAbsD = 0.0f, maxAbsD = 0.0f;
    void step(int i)
    {
        // Reads one sample ahead, so i must stay below the frame length minus 1.
        const float d = x[i + 1] - x[i];
        slopes[i] = d;
        const float a = std::fabs(d);
        sumAbsD += a;
        maxAbsD = std::max(maxAbsD, a);
    }
};

} // namespace

void Aclick::computeFrameClickDetector()
{
    const int N = m_frameLength;
    const float rate = static_cast<float>(m_header.sampleRate);
    const auto w = static_cast<int>(ms2samples(0.2f, rate));
    const auto earliest = static_cast<int>(ms2samples(2.4f, rate));
    const auto latest = static_cast<int>(ms2samples(9.6f, rate));
    constexpr float kLargest = std::numeric_limits<float>::max();
    constexpr float kSmallestPositive = std::numeric_limits<float>::min();
    const uint32_t channels = m_header.nbChannels;
    auto slopesOf = [&](uint32_t c) { return m_slopes.data() + static_cast<size_t>(c) * static_cast<size_t>(N - 1); };
    // Every channel's slopes first, two channels per pass: each running sum waits on its previous
    // addition, and two side by side overlap; each channel's sum keeps its order.
    float* sums = m_slopeSums.data();
    float* maxima = m_slopeMaxima.data();
    uint32_t pair = 0;
    for (; pair + 1 < channels; pair += 2) {
        SlopeWalk a{m_frames[pair].data(), slopesOf(pair)}, b{m_frames[pair + 1].data(), slopesOf(pair + 1)};
        for (int i = 0; i < N - 1; ++i) a.step(i), b.step(i);
        sums[pair] = a.sumAbsD, maxima[pair] = a.maxAbsD;
        sums[pair + 1] = b.sumAbsD, maxima[pair + 1] = b.maxAbsD;
    }
    // Takes the channel left over by an odd count: with five channels the pairs are 0-1 and 2-3,
    // and channel 4 is walked here.
    for (; pair < channels; ++pair) {
        SlopeWalk a{m_frames[pair].data(), slopesOf(pair)};
        for (int i = 0; i < N - 1; ++i) a.step(i);
        sums[pair] = a.sumAbsD, maxima[pair] = a.maxAbsD;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const float* x = m_frames[c].data();
        const float* slopes = slopesOf(c);
        const float sumAbsD = sums[c], maxAbsD = maxima[c];
        const float meanAbsD = sumAbsD / static_cast<float>(N - 1);
        // A frame without slopes gives 0 / 0 here. The negated comparison that follows is also
        // true for a NaN, so such a value skips the channel instead of reaching the other tests.
        const float slopeCrest = lin2db(maxAbsD / meanAbsD);
        // Every criterion must hold, and a click's slope crest is the rarest: most frames stop
        // here, before the extreme slopes, the sample statistics and the steep-region scan.
        if (!(slopeCrest > 25.0f)) continue;
        float minD = kLargest, maxD = kSmallestPositive;
        int jMin = 0, jMax = 0;
        for (int i = 0; i < N - 1; ++i) {
            // The index stored is the sample where the slope ends, to compare with the extremes
            // below. If samples 200 to 203 hold 0, -0.5, 0.5, 0 in a silent frame, the steepest
            // fall ends at 201 and the steepest rise at 202, exactly where the minimum and maximum
            // lie. The strict comparison keeps the first of the two equal falls; the second ends
            // at 203, outside the spike.
            if (slopes[i] < minD) minD = slopes[i], jMin = i + 1;
            if (slopes[i] > maxD) maxD = slopes[i], jMax = i + 1;
        }

        float sumAbs = 0.0f, maxAbs = 0.0f, minV = kLargest, maxV = kSmallestPositive;
        int iMin = 0, iMax = 0;
        for (int i = 0; i < N; ++i) {
            const float a = std::fabs(x[i]);
            sumAbs += a;
            if (a > maxAbs) maxAbs = a;
            if (x[i] < minV) minV = x[i], iMin = i;
            if (x[i] > maxV) maxV = x[i], iMax = i;
        }
        const float meanAbs = sumAbs / static_cast<float>(N - 1);
        const float crest = lin2db(maxAbs / meanAbs);
        const int lo = std::min(iMin, iMax);
        const int hi = std::max(iMin, iMax);
        const int span = hi - lo;
        const float peakToPeak = maxV - minV;

        const float slopeThreshold = 5.0f * meanAbsD;

        // Bounds of the region steeper than five times the mean slope. A steep slope far from the
        // spike stretches them and fails the click test, which allows 2 * w samples beyond either
        // extreme.
        int first = 0, last = N - 1;
        for (int i = 0; i < N - 1; ++i) {
            if (std::fabs(slopes[i]) > slopeThreshold) {
                last = i;
                if (first == 0) first = i;
            }
        }

        const uint64_t minPos = static_cast<uint64_t>(iMin) + m_frameStart;
        const uint64_t maxPos = static_cast<uint64_t>(iMax) + m_frameStart;
        // lo must lie between about 2.4 and 9.6 ms of the 12 ms frame. That range is longer than
        // the 6 ms hop, so successive frames overlap in what they accept: a spike at 9 ms is seen
        // again at 3 ms in the next frame. Comparing stream positions with the last reported ones
        // drops the repeat. Accepted positions are above 0, so the initial 0 means none yet.
        const bool click = slopeCrest > 25.0f && lo <= jMin && jMin <= hi && lo <= jMax && jMax <= hi && span < w &&
                           first > 0 && last < N - 1 && crest > 12.0f && minPos != m_lastMinimum[c] &&
                           maxPos != m_lastMaximum[c] && lo - 2 * w < first && first < hi && lo < last &&
                           last < hi + 2 * w && peakToPeak > 0.2f && earliest < lo && lo < latest;
        if (!click) continue;
        // The reported span is widened by a millisecond on each side and rounded outwards:
        // extremes at 100.0 and 100.1 ms give 99 to 102. The subtraction can't go below zero,
        // since lo is past 2.4 ms.
        const auto startMs = static_cast<uint32_t>(samples2ms(static_cast<uint64_t>(lo) + m_frameStart, rate) - 1.0f);
        const auto endMs = static_cast<uint32_t>(samples2ms(static_cast<uint64_t>(hi) + m_frameStart, rate) + 1.0f) + 1;
        m_issues.push_back({c, startMs, endMs});
        // Stored for reported clicks only, so a spike turned down near a frame's edge can still be
        // reported from the next frame.
        m_lastMinimum[c] = minPos;
        m_lastMaximum[c] = maxPos;
    }
}

// The caller provides room for check() entries. They are in frame order, then channel order, and a
// click present in two channels has two entries.
void Aclick::getIssues(aclickIssue* out) const
{
    for (size_t i = 0; i < m_issues.size(); ++i) out[i] = m_issues[i];
}

} // namespace vxq
