// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/fingerprint/FingerprintResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvelane::Online {

namespace {

// Chromaprint's block and resampler settings.
constexpr std::size_t BlockSamples = 1024 * 32;
constexpr int MinimumRate = 1000;
// Filter length in input samples when the rate is not reduced; reset() lengthens it as the
// reduction grows.
constexpr int FilterLength = 16;
// 256 phases between two input samples, as the library builds its bank: finer steps pick
// other rows wherever the rate is no whole multiple of 11,025 Hz, and other samples come out.
constexpr int PhaseShift = 8;
// Positions are counted in 1/256 of an input sample: the low eight bits pick the filter row, the
// bits above them the input sample.
constexpr int PhaseCount = 1 << PhaseShift;
constexpr int PhaseMask = PhaseCount - 1;
constexpr double Cutoff = 0.8;
constexpr int FilterShift = 15;
constexpr int KaiserBeta = 9;

// Zeroth-order modified Bessel function of the first kind, by its power series. Each term is the
// last one times (x²/4)/i², and the sum ends once a term no longer changes it; x = 0 gives 1.
double bessel(double x)
{
    double v = 1;
    double last = 0;
    double t = 1;
    x = x * x / 4;
    for (int i = 1; v != last; i++) {
        last = v;
        t *= x / (i * i);
        v += t;
    }
    return v;
}

// Kaiser-windowed sinc rows, scaled to 2^15 and rounded, in the same double arithmetic and
// order the library uses.
void buildFilters(std::int16_t* filter, double factor, int taps)
{
    if (factor > 1.0)
        factor = 1.0;
    const int center = (taps - 1) / 2;
    const double scale = double(1 << FilterShift);
    std::vector<double> tab(static_cast<std::size_t>(taps));
    for (int ph = 0; ph < PhaseCount; ph++) {
        // Each row is divided by its own sum, so its coefficients add up to about 32768 and a
        // constant input keeps its level at every phase.
        double norm = 0;
        for (int i = 0; i < taps; i++) {
            double x = M_PI * (double(i - center) - double(ph) / PhaseCount) * factor;
            double y = x == 0 ? 1.0 : std::sin(x) / x;
            const double w = 2.0 * x / (factor * taps * M_PI);
            // The outermost taps can lie just outside the window, where 1 - w² is negative. With
            // 59 taps (a 32,000 Hz source), tap 0 at phase 255 has w of about -1.017; the limit
            // keeps the square root defined.
            y *= bessel(KaiserBeta * std::sqrt(std::max(1 - w * w, 0.0)));
            tab[std::size_t(i)] = y;
            norm += y;
        }
        for (int i = 0; i < taps; i++) {
            const long v = std::clamp<long>(std::lrint(float(tab[std::size_t(i)] * scale / norm)), -32768, 32767);
            filter[std::size_t(ph) * std::size_t(taps) + std::size_t(i)] = std::int16_t(v);
        }
    }
}

// Σ a[i]·b[i] in 32 bits, wrapping as the library's running int sum does.
std::int32_t dot(const std::int16_t* a, const std::int16_t* b, int n)
{
    std::uint32_t sum = 0;
    int i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    // Folds the four partial sums into the lowest lane. Wrapping addition gives the same total in
    // whatever order the lanes are added.
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = std::uint32_t(_mm_cvtsi128_si32(acc));
#endif
    for (; i < n; i++)
        sum += std::uint32_t(std::int32_t(a[i]) * std::int32_t(b[i]));
    return std::int32_t(sum);
}

// Removes the 2^15 filter scale, rounding to nearest, and saturates: 49152 (1.5) gives 2, while a
// result of 40000 gives 32767. For an overflow, the sign bits xor 32767 yield the limit on the
// matching side.
std::int16_t toSample(std::int32_t val)
{
    val = std::int32_t(std::uint32_t(val) + (1u << (FilterShift - 1))) >> FilterShift;
    return std::uint32_t(val + 32768) > 65535u ? std::int16_t((val >> 31) ^ 32767) : std::int16_t(val);
}

}  // namespace

bool FingerprintResampler::reset(int sampleRate, int channels)
{
    if (channels <= 0 || sampleRate <= MinimumRate)
        return false;
    m_channels = channels;
    m_block.resize(BlockSamples);
    // Samples left over from an earlier stream are dropped here; flush() may leave some behind.
    m_filled = 0;
    m_resampling = sampleRate != OutputRate;
    if (!m_resampling)
        return true;
    // At 44,100 Hz the factor is 0.2 and the filter has 80 taps. Above 13,781 or so...
    const double factor = std::min(OutputRate * Cutoff / sampleRate, 1.0);
    // placeholder
    m_taps = std::max(int(std::ceil(FilterLength / factor)), 1);
    m_filters.assign(std::size_t(m_taps) * PhaseCount, 0);
    buildFilters(m_filters.data(), factor, m_taps);
    m_sourceIncrement = OutputRate;
    // One output sample advances the position by this over m_sourceIncrement. At 44,100 Hz that is
    // 1024 with no remainder, exactly four input samples; at 48,000 Hz it is 1114 with a remainder
    // of 6150.
    m_destinationIncrement = sampleRate * PhaseCount;
    // Starts half a filter before the first sample, so the first output is centred on it: 80 taps
    // start at -256 · 39 = -9984.
    m_index = -PhaseCount * ((m_taps - 1) / 2);
    m_frac = 0;
    return true;
}

void FingerprintResampler::feed(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out)
{
    std::size_t frames = count / std::size_t(m_channels);
    while (frames > 0) {
        // Takes no more than the block has room for, so that blocks fill to the same size however
        // the caller splits its input.
        const std::size_t take = std::min(frames, BlockSamples - m_filled);
        std::int16_t* to = m_block.data() + m_filled;
        if (m_channels == 1) {
            std::copy(samples, samples + take, to);
        } else if (m_channels == 2) {
            for (std::size_t f = 0; f < take; f++)
                to[f] = std::int16_t((samples[2 * f] + samples[2 * f + 1]) / 2);
        } else {
            const std::int16_t* from = samples;
            for (std::size_t f = 0; f < take; f++) {
                std::int32_t sum = 0;
                for (int c = 0; c < m_channels; c++)
                    sum += *from++;
                to[f] = std::int16_t(sum / m_channels);
            }
        }
        samples += take * std::size_t(m_channels);
        frames -= take;
        m_filled += take;
        if (m_filled == BlockSamples) {
            resampleBlock(out);
            // The library gives up on a block the resampler cannot shorten; so does this.
            if (m_filled == BlockSamples)
                return;
        }
    }
}

void FingerprintResampler::flush(std::vector<std::int16_t>& out)
{
    if (m_filled > 0)
        resampleBlock(out);
}

void FingerprintResampler::resampleBlock(std::vector<std::int16_t>& out)
{
    const std::int16_t* src = m_block.data();
    const int size = int(m_filled);
    if (!m_resampling) {
        out.insert(out.end(), src, src + size);
        m_filled = 0;
        return;
    }
    const int increment = m_destinationIncrement / m_sourceIncrement;
    const int incrementFrac = m_destinationIncrement % m_sourceIncrement;
    int index = m_index;
    int frac = m_frac;
    const std::size_t first = out.size();
    // Room for the most one call may produce; the vector is cut back to the samples made after the
    // loop.
    out.resize(first + BlockSamples);
    std::int16_t* dst = out.data() + first;
    int made = 0;
    for (; made < int(BlockSamples); made++) {
        const std::int16_t* filter = m_filters.data() + std::size_t(m_taps) * std::size_t(index & PhaseMask);
        const int at = index >> PhaseShift;
        std::int32_t val = 0;
        if (at < 0) {
            // Before the first sample the input is mirrored about it.
            std::uint32_t sum = 0;
            for (int i = 0; i < m_taps; i++)
                sum += std::uint32_t(std::int32_t(src[std::abs(at + i) % size]) * std::int32_t(filter[i]));
            val = std::int32_t(sum);
        } else if (at + m_taps > size) {
            // The filter would reach past the input held, so this output waits for the next block.
            // Nothing is padded at the end of the stream.
            break;
        } else {
            val = dot(src + at, filter, m_taps);
        }
        dst[made] = toSample(val);
        // The remainder is carried in whole units, so the position does not drift. At 48,000 Hz
        // two steps make 12300, which passes 11025: index gains one and 1275 stays.
        frac += incrementFrac;
        index += increment;
        if (frac >= m_sourceIncrement) {
            frac -= m_sourceIncrement;
            index++;
        }
    }
    out.resize(first + std::size_t(made));
    // Input before the current position is finished with. A negative position, still in the
    // mirrored start, consumes nothing; otherwise only the phase is kept, as the samples move to
    // the front of the block.
    const int consumed = std::max(index, 0) >> PhaseShift;
    if (index >= 0)
        index &= PhaseMask;
    m_index = index;
    m_frac = frac;
    const int remaining = size - consumed;
    if (remaining > 0)
        std::copy(m_block.begin() + consumed, m_block.begin() + size, m_block.begin());
    m_filled = std::size_t(std::max(remaining, 0));
}

}  // namespace Corvelane::Online
