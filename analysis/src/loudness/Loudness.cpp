// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/loudness/Loudness.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vxq {

namespace {

// Eight running sums side by side, added up at the end: a fixed order the compiler can keep in
// vector lanes, where one running sum waits on each addition.
float sumOfSquares(const float* x, int count)
{
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j) lanes[j] += x[i + j] * x[i + j];
    // The remainder joins lane 0, so a count below eight is summed there alone.
    for (; i < count; ++i) lanes[0] += x[i] * x[i];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// The largest of peak and every |x[i]|, in eight lanes. Exactly what one running maximum gives:
// the magnitudes are never -0, and a NaN never replaces a lane's value, so the order of the
// comparisons cannot change the result.
float largestMagnitude(const float* x, int count, float peak)
{
    // Seeding the lanes with peak carries the maximum over from earlier channels and blocks.
    float lanes[8] = {peak, peak, peak, peak, peak, peak, peak, peak};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j) lanes[j] = std::max(lanes[j], std::fabs(x[i + j]));
    for (; i < count; ++i) lanes[0] = std::max(lanes[0], std::fabs(x[i]));
    for (int j = 1; j < 8; ++j) lanes[0] = std::max(lanes[0], lanes[j]);
    return lanes[0];
}

// Sizes the pointer arrays in processPlanes, so the channel count must not exceed it there.
constexpr int kMaxPlanes = 6;

} // namespace

// One channel at 44100 Hz is only a starting state; init gives both filters the stream's own
// values.
Loudness::Loudness(const wavHeaderInfo_t& header) : m_header(header), m_shelf(1, 44100.0f), m_highPass(1, 44100.0f) {}

void Loudness::init()
{
    const auto channels = static_cast<int>(m_header.nbChannels);
    const auto rate = static_cast<float>(m_header.sampleRate);
    for (Biquad* filter : {&m_shelf, &m_highPass}) {
        filter->setNbChannels(channels);
        filter->setSampleRate(rate);
    }
    m_shelf.setParameters(1500.0f, 0.70710677f, 4.0f, biquadHighShelf);
    m_highPass.setParameters(38.0f, 0.5f, 0.0f, biquadHighPass);
    m_duration = static_cast<float>(m_header.nbSamples) / rate;
    m_blockDuration = 0.4f;
    m_hopFraction = 0.25f;
    // Blocks of 0.4 s start every 0.1 s: a stream of 10 s gives 96 hops, plus the first block, so
    // 97. A stream shorter than one block comes out at 1 through the clamp below.
    const float x = (m_duration - 0.4f) / (0.4f * 0.25f);
    // Clamped before the conversion: a description of absurd length must not overflow it.
    const double blocks = std::round(static_cast<double>(x)) + 1.0;
    m_numberOfBlocks = blocks < 1.0 ? 1 : blocks > INT_MAX ? INT_MAX : static_cast<int>(blocks);
    m_blockLength = static_cast<int>(m_blockDuration * rate);
    m_blockBuffers.assign(m_header.nbChannels, std::vector<float>(static_cast<size_t>(m_blockLength), 0.0f));
    m_blockMeanSquares.assign(m_header.nbChannels, {});
}

float Loudness::meanSquareToLoudness(float meanSquare)
{
    // Callers divide by the number of blocks that passed a gate; when none did, 0/0 gives NaN and
    // the result is -888. A mean square of 0 is not caught here and gives minus infinity, which
    // passes no gate.
    if (std::isnan(meanSquare)) return kMinusInfDb;
    return -0.691f + 10.0f * std::log10(meanSquare);
}

void Loudness::prepareBuffers(const float* samples, int nbFrames)
{
    const size_t count = static_cast<size_t>(nbFrames) * m_header.nbChannels;
    // The filters work in place, so they get a copy and the caller's samples stay as they were.
    m_work.resize(count);
    std::memcpy(m_work.data(), samples, count * sizeof(float));
}

int Loudness::copyFilteredSamples(int count, int offset)
{
    // Takes no more than the current block has room for; feed comes back for the rest with a new
    // offset.
    const int n = std::min(count, m_blockLength - m_fill);
    const uint32_t channels = m_header.nbChannels;
    for (int f = 0; f < n; ++f) {
        const float* frame = m_work.data() + static_cast<size_t>(offset + f) * channels;
        for (uint32_t c = 0; c < channels; ++c) m_blockBuffers[c][static_cast<size_t>(m_fill + f)] = frame[c];
    }
    m_fill += n;
    return n;
}

template <class Fill>
void Loudness::feed(int nbFrames, Fill fill)
{
    int offset = 0;
    while (offset < nbFrames) {
        offset += fill(nbFrames - offset, offset);
        // The order matters: the block is measured before manageOverlap overwrites it, and the
        // index moves on last because computeFrameLoudness stores under it. At 44100 Hz the first
        // block is full after 17640 frames, the next ones after 4410 more each.
        if (m_fill == m_blockLength) {
            computeFrameLoudness();
            manageOverlap();
            ++m_blockIndex;
        }
    }
}

void Loudness::process(const float* samples, int nbFrames)
{
    const size_t count = static_cast<size_t>(nbFrames) * m_header.nbChannels;
    float peak = m_samplePeak;
    // The peak is taken from the samples as delivered, before the filters change their level.
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
    m_samplePeak = peak;
    prepareBuffers(samples, nbFrames);
    // The whole input is filtered once, before it is cut into blocks, so frames shared by
    // overlapping blocks do not pass the filters again.
    m_shelf.process(m_work.data(), nbFrames);
    m_highPass.process(m_work.data(), nbFrames);
    feed(nbFrames, [&](int count, int offset) { return copyFilteredSamples(count, offset); });
}

void Loudness::processPlanes(const float* const* planes, int nbFrames)
{
    const uint32_t channels = m_header.nbChannels;
    float peak = m_samplePeak;
    for (uint32_t c = 0; c < channels; ++c) peak = largestMagnitude(planes[c], nbFrames, peak);
    m_samplePeak = peak;
    // Filters straight into the block buffers, without m_work. The overlap that manageOverlap
    // keeps is already filtered, so only new frames, written from m_fill on, go through here.
    feed(nbFrames, [&](int count, int offset) {
        const int n = std::min(count, m_blockLength - m_fill);
        const float* in[kMaxPlanes];
        float* out[kMaxPlanes];
        for (uint32_t c = 0; c < channels; ++c) {
            in[c] = planes[c] + offset;
            out[c] = m_blockBuffers[c].data() + m_fill;
        }
        Biquad::processInSeries(m_shelf, m_highPass, in, out, n);
        m_fill += n;
        return n;
    });
}

void Loudness::computeFrameLoudness()
{
    const auto length = static_cast<float>(m_blockLength);
    float z = 0.0f;
    for (uint32_t c = 0; c < m_header.nbChannels; ++c) {
        // Divides by the full block length even when fewer frames are filled, so a partial block
        // counts as if padded with silence.
        const float ms = sumOfSquares(m_blockBuffers[c].data(), m_fill) / length;
        auto& table = m_blockMeanSquares[c];
        // The tables grow on demand, so a stream longer than announced still has room for its
        // blocks.
        if (table.size() <= static_cast<size_t>(m_blockIndex)) table.resize(static_cast<size_t>(m_blockIndex) + 1, 0.0f);
        table[static_cast<size_t>(m_blockIndex)] = ms;
        z += m_channelGains[c] * ms;
    }
    m_blockLoudness.push_back(meanSquareToLoudness(z));
}

void Loudness::manageOverlap()
{
    const auto keep = static_cast<int>(0.75f * static_cast<float>(m_blockLength));
    const auto shift = static_cast<int>(m_hopFraction * static_cast<float>(m_blockLength));
    // The last three quarters move to the front and the next block continues after them: at 44100
    // Hz 13230 frames move down by 4410. The two ranges overlap, hence memmove.
    for (auto& buffer : m_blockBuffers)
        std::memmove(buffer.data(), buffer.data() + shift, static_cast<size_t>(keep) * sizeof(float));
    m_fill = keep;
}

bool Loudness::check(float& lufs, float& dbfs)
{
    lufs = 0.0f;
    // Measures what is left in the buffers, which for a stream shorter than 0.4 s is its only
    // block. It adds an entry without moving m_blockIndex, so check belongs once, after the last
    // input.
    computeFrameLoudness();
    // The gates read the blocks the description predicts, and never past what was measured.
    const size_t gated = std::min(static_cast<size_t>(m_numberOfBlocks), m_blockLoudness.size());
    auto weighted = [&](size_t j) {
        float z = 0.0f;
        for (uint32_t c = 0; c < m_header.nbChannels; ++c) {
            const auto& table = m_blockMeanSquares[c];
            z += m_channelGains[c] * (j < table.size() ? table[j] : 0.0f);
        }
        return z;
    };
    float sumAbs = 0.0f;
    int countAbs = 0;
    for (size_t j = 0; j < gated; ++j) {
        if (m_blockLoudness[j] >= -70.0f) {
            sumAbs += weighted(j);
            ++countAbs;
        }
    }
    // The means are taken over power, not over decibels, as in the two-stage gating of ITU-R
    // BS.1770.
    const float lAbs = meanSquareToLoudness(sumAbs / static_cast<float>(countAbs));
    float sumRel = 0.0f;
    int countRel = 0;
    for (size_t j = 0; j < gated; ++j) {
        // Drops blocks more than 10 below the first mean. With as many blocks at -20 as at -40,
        // that mean is about -23 and the limit -33, so only the blocks at -20 count. The -70 test
        // is repeated because lAbs is -888 when no block passed it.
        if (m_blockLoudness[j] >= -70.0f && m_blockLoudness[j] >= lAbs - 10.0f) {
            sumRel += weighted(j);
            ++countRel;
        }
    }
    lufs = meanSquareToLoudness(sumRel / static_cast<float>(countRel));
    dbfs = lin2db(m_samplePeak);
    return true;
}

} // namespace vxq
