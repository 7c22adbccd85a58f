// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/DsdToPcmConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/conversion/KaiserLowPass.h"

namespace Corvelane::Audio {

namespace {

constexpr double StopAttenuationDb = 110.0;

// The filters' inner loops on whole blocks of outputs. Each output's sum is taken in the same
// order as the converter's one-at-a-time loops, one rounding per multiply and per add (this
// file builds without fused multiply-adds), so the blocks give the same bits.

// Outputs computed side by side: enough independent sums to hide the adds' latency, few
// enough to stay in registers.
constexpr std::size_t KernelBlock = 16;

// The processor's own vector width, so that every sum stays in a register of its own.
#if defined(__AVX__)
constexpr std::size_t LaneCount = 4;
#else
constexpr std::size_t LaneCount = 2;
#endif
constexpr std::size_t Vectors = KernelBlock / LaneCount;
using Lanes = double __attribute__((vector_size(LaneCount * sizeof(double))));

// The first stage over the whole blocks of `count` outputs: output k is the sum over the
// window's bytes j (newest first) of tables[j * 256 + bytes[k - j]]. Returns the outputs
// written; the rest is the caller's.
std::size_t firstStageBlocks(const double* tables, std::size_t windowBytes, const std::uint8_t* bytes,
                                    std::size_t count, double* out)
{
    std::size_t k = 0;
    for (; k + KernelBlock <= count; k += KernelBlock) {
        Lanes sum[Vectors] = {};
        for (std::size_t j = 0; j < windowBytes; ++j) {
            const double* table = tables + j * 256;
            const std::uint8_t* at = bytes + k - j;
            // One load for eight bytes: the lookups' loads are what this loop waits on.
            std::uint64_t words[KernelBlock / 8];
#pragma GCC unroll 16
            for (std::size_t q = 0; q < KernelBlock / 8; ++q) {
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(&words[q], at + 8 * q, 8);
                } else {
                    words[q] = 0;
                    for (unsigned i = 0; i < 8; ++i)
                        words[q] |= std::uint64_t(at[8 * q + i]) << 8 * i;
                }
            }
#pragma GCC unroll 16
            for (std::size_t v = 0; v < Vectors; ++v) {
                Lanes looked;
#pragma GCC unroll 16
                for (std::size_t i = 0; i < LaneCount; ++i) {
                    const std::size_t n = v * LaneCount + i;  // byte n of the run is bits 8n to 8n + 7
                    looked[i] = table[words[n / 8] >> 8 * (n % 8) & 0xff];
                }
                sum[v] += looked;
            }
        }
        std::memcpy(out + k, sum, sizeof sum);
    }
    return k;
}

// A halving stage over the whole blocks of `outputs`: output o is the sum over t of
// taps[t] times input 2o + d (d = length - 1 - t), read from `even` or `odd` at o + d / 2 by
// d's parity. Returns the outputs written.
std::size_t halveBlocks(const double* taps, std::size_t length, const double* even, const double* odd,
                               std::size_t outputs, double* out)
{
    std::size_t o = 0;
    for (; o + KernelBlock <= outputs; o += KernelBlock) {
        Lanes sum[Vectors] = {};
        for (std::size_t t = 0; t < length; ++t) {
            const double tap = taps[t];
            const std::size_t d = length - 1 - t;
            const double* at = (d % 2 ? odd : even) + o + d / 2;
#pragma GCC unroll 16
            for (std::size_t v = 0; v < Vectors; ++v) {
                Lanes x;
                std::memcpy(&x, at + v * LaneCount, sizeof x);
                sum[v] += tap * x;
            }
        }
        std::memcpy(out + o, sum, sizeof sum);
    }
    return o;
}

}  // namespace

// Whole blocks of outputs go through the block loops above, which take each
// output's sum in the same order as the one-at-a-time loop below, so the results are bit for
// bit the same; they run a block side by side only so that the additions overlap instead of
// each waiting on the one before it.
void DsdToPcmConverter::firstStage(const std::uint8_t* bytes, std::size_t count, double* out) const
{
    const double* tables = m_tables.data();
    const std::size_t w = m_windowBytes;
    std::size_t k = firstStageBlocks(tables, w, bytes, count, out);
    for (; k < count; ++k) {
        const std::uint8_t* newest = bytes + k;
        double sum = 0;
        for (std::size_t j = 0; j < w; ++j)
            sum += tables[j * 256 + newest[-std::ptrdiff_t(j)]];
        out[k] = sum;
    }
}

// Output i stands for input 2i of `x` (the taps over the `length` inputs ending there).
void DsdToPcmConverter::halve(const std::vector<double>& stageTaps, const double* x, std::size_t outputs, double* out,
                              std::vector<double>& split)
{
    const double* taps = stageTaps.data();
    const std::size_t length = stageTaps.size();
    std::size_t o = 0;
    if (outputs >= KernelBlock) {
        // The inputs split by parity, so that a tap meets the inputs of neighbouring outputs
        // side by side: input 2i + d sits at [i] of the array of d's parity, shifted by d / 2.
        const std::size_t inputs = 2 * (outputs - 1) + length;
        split.resize(inputs);
        double* even = split.data();
        double* odd = even + (inputs + 1) / 2;
        for (std::size_t i = 0; i + 1 < inputs; i += 2) {
            even[i / 2] = x[i];
            odd[i / 2] = x[i + 1];
        }
        if (inputs % 2)
            even[inputs / 2] = x[inputs - 1];
        o = halveBlocks(taps, length, even, odd, outputs, out);
    }
    for (; o < outputs; ++o) {
        const double* at = x + 2 * o;
        double sum = 0;
        for (std::size_t t = 0; t < length; ++t)
            sum += taps[t] * at[length - 1 - t];
        out[o] = sum;
    }
}

int DsdToPcmConverter::init(std::uint32_t channels, std::uint32_t dsdRate, std::uint32_t pcmRate)
{
    m_stages.clear();
    m_tables.clear();
    m_ratio = 0;
    if (channels == 0 || channels > 64 || pcmRate == 0 || dsdRate % pcmRate != 0)
        return -1;
    const std::uint32_t ratio = dsdRate / pcmRate;
    if (ratio < 8 || ratio > 1024 || (ratio & (ratio - 1)) != 0)
        return -1;
    m_channels = channels;
    m_ratio = ratio;

    const double r = pcmRate;
    const double pass = std::min(0.4535 * r, 30000.0);
    const int halvings = __builtin_ctz(ratio / 8);

    // The first stage: to the last stage's output (its own when there is no other), content
    // above rate - r/2 would fold below r/2; the last stage stops at r/2 itself.
    const double rate1 = double(dsdRate);
    const double out1 = rate1 / 8;
    const std::vector<double> first =
        kaiserLowPass(rate1, pass, halvings == 0 ? out1 / 2 : out1 - r / 2, StopAttenuationDb);
    m_windowBytes = (first.size() + 7) / 8;
    m_tables.assign(m_windowBytes * 256, 0.0);
    for (std::size_t j = 0; j < m_windowBytes; ++j)
        for (unsigned v = 0; v < 256; ++v) {
            double sum = 0;
            // The least significant bit is the newest sample of its byte.
            for (unsigned b = 0; b < 8; ++b) {
                const std::size_t t = 8 * j + b;
                if (t < first.size())
                    sum += (v >> b & 1 ? 1.0 : -1.0) * first[t];
            }
            m_tables[j * 256 + v] = sum;
        }
    // An output per byte stands for the byte's newest bit.
    m_delay = (double(first.size() - 1) / 2) / (rate1 / r);
    m_byteHistory.assign(channels, std::vector<std::uint8_t>(m_windowBytes, 0x69));

    double in = out1;
    for (int k = 0; k < halvings; ++k) {
        const double out = in / 2;
        HalvingStage stage;
        stage.taps = kaiserLowPass(in, pass, k + 1 == halvings ? out / 2 : out - r / 2, StopAttenuationDb);
        stage.history.assign(channels, std::vector<double>(stage.taps.size() - 1, 0.0));
        stage.phase.assign(channels, 0);
        m_delay += (double(stage.taps.size() - 1) / 2) / (in / r);
        m_stages.push_back(std::move(stage));
        in = out;
    }
    return 0;
}

std::size_t DsdToPcmConverter::maxOutput(std::size_t bytes) const
{
    if (!m_ratio)
        return 0;
    return (bytes / m_channels * 8 / m_ratio + 2) * m_channels;
}

std::size_t DsdToPcmConverter::convert(const std::uint8_t* dsd, std::size_t bytes, double* out)
{
    if (!m_ratio || !dsd || bytes < m_channels)
        return 0;
    // Slices small enough that every stage's doubles stay in the processor's caches between
    // the stages; the filters carry their state from slice to slice as from call to call.
    constexpr std::size_t SliceBytes = 4096;
    const std::size_t perChannel = bytes / m_channels;
    std::size_t written = 0;
    for (std::size_t at = 0; at < perChannel; at += SliceBytes) {
        const std::size_t slice = std::min(SliceBytes, perChannel - at);
        written += convertSlice(dsd + at * m_channels, slice, out + written);
    }
    return written;
}

std::size_t DsdToPcmConverter::convertSlice(const std::uint8_t* dsd, std::size_t perChannel, double* out)
{
    std::size_t frames = 0;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        // Stage one: the window of the last m_windowBytes bytes, newest at the end.
        std::vector<std::uint8_t>& window = m_byteHistory[c];
        const std::size_t w = m_windowBytes;
        window.resize(w + perChannel);
        for (std::size_t k = 0; k < perChannel; ++k)
            window[w + k] = dsd[k * m_channels + c];
        m_scratch.resize(perChannel);
        firstStage(window.data() + w, perChannel, m_scratch.data());
        window.erase(window.begin(), window.begin() + std::ptrdiff_t(perChannel));
        std::size_t count = perChannel;

        for (HalvingStage& stage : m_stages) {
            std::vector<double>& history = stage.history[c];
            const std::size_t keep = stage.taps.size() - 1;
            history.insert(history.end(), m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(count));
            const std::size_t at = stage.phase[c];
            const std::size_t produced = at < count ? (count - at + 1) / 2 : 0;
            halve(stage.taps, history.data() + at, produced, m_scratch.data(), m_split);
            stage.phase[c] = std::uint8_t(at + 2 * produced - count);
            history.erase(history.begin(), history.end() - std::ptrdiff_t(keep));
            count = produced;
        }
        for (std::size_t f = 0; f < count; ++f)
            out[f * m_channels + c] = m_scratch[f];
        frames = count;
    }
    return frames * m_channels;
}

}  // namespace Corvelane::Audio
