// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/DsdOverviewFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/conversion/KaiserLowPass.h"

namespace Corvelane::Audio {

namespace {

constexpr double PassHz = 30000, StopHz = 88200, AttenuationDb = 60;
// The zero-mean byte a channel's window starts filled with, as the PCM converter's does.
constexpr std::uint8_t StartByte = 0x69;

// Eight bytes as a word, the first in the lowest byte.
std::uint64_t word(const std::uint8_t* at)
{
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, at, 8);
    } else {
        for (unsigned i = 0; i < 8; ++i)
            w |= std::uint64_t(at[i]) << 8 * i;
    }
    return w;
}

// The window sums of `Count` picks, every channel's: pick q's window is `windowBytes` bytes
// of each of the `Ch` channels, interleaved from spans[q]. Eight bytes are read at a time,
// `8 / Ch` of each channel; the picks' sums are independent, so their adds overlap.
template <std::size_t Ch, std::size_t Count>
void interleavedSums(const float* tables, std::size_t windowBytes, const std::uint8_t* const* spans, float* out)
{
    float acc[Count][Ch] = {};
    for (std::size_t m = 0; m < windowBytes; m += 8 / Ch) {
        const float* table = tables + m * 256;
#pragma GCC unroll 8
        for (std::size_t q = 0; q < Count; ++q) {
            const std::uint64_t w = word(spans[q] + m * Ch);
#pragma GCC unroll 8
            for (unsigned e = 0; e < 8; ++e)
                acc[q][e % Ch] += table[e / Ch * 256 + (w >> 8 * e & 0xff)];
        }
    }
    for (std::size_t q = 0; q < Count; ++q)
        for (std::size_t c = 0; c < Ch; ++c)
            out[q * Ch + c] = acc[q][c];
}

// The same for any number of channels, a byte at a time.
void anySums(const float* tables, std::size_t windowBytes, std::uint32_t channels, const std::uint8_t* span, float* out)
{
    for (std::uint32_t c = 0; c < channels; ++c) {
        float sum = 0;
        for (std::size_t i = 0; i < windowBytes; ++i)
            sum += tables[i * 256 + span[i * channels + c]];
        out[c] = sum;
    }
}

}  // namespace

int DsdOverviewFilter::init(std::uint32_t channels, std::uint32_t dsdRate, std::uint32_t stride, bool oldestBitLow)
{
    m_stride = 0;
    if (channels == 0 || channels > 64 || stride == 0 || dsdRate % FrameRate != 0)
        return -1;
    const std::uint32_t ratio = dsdRate / FrameRate;
    if (ratio < 8 || ratio > 1024 || ratio % 8 != 0)
        return -1;
    m_channels = channels;
    m_stride = stride;
    m_bytesPerFrame = ratio / 8;

    const std::vector<double> taps = kaiserLowPass(double(dsdRate), PassHz, StopHz, AttenuationDb);
    m_windowBytes = (taps.size() + 63) / 64 * 8;
    // Table i is the window's byte i, the oldest first; tap t weighs the bit t bits before the
    // newest, and the newest bit of a byte is its least significant one (its most significant
    // one when the oldest is low), so the bytes are read in their own order, never reversed.
    m_tables.assign(m_windowBytes * 256, 0.0f);
    for (std::size_t i = 0; i < m_windowBytes; ++i) {
        const std::size_t back = m_windowBytes - 1 - i;
        for (unsigned v = 0; v < 256; ++v) {
            double sum = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (const std::size_t t = 8 * back + b; t < taps.size())
                    sum += (v >> (oldestBitLow ? 7 - b : b) & 1 ? 1.0 : -1.0) * taps[t];
            m_tables[i * 256 + v] = float(sum);
        }
    }
    // Frame f's window ends (one past its newest byte) where the filter's middle falls on the
    // frame's first byte, the place the PCM converter's frames stand for.
    m_endOffset = 1 + std::uint64_t(std::lround(double(taps.size() - 1) / 16));
    m_history.assign(m_windowBytes * channels, StartByte);
    m_joints.assign(8 * m_windowBytes * channels, 0);
    m_fed = 0;
    m_group = 0;
    m_random = 0x9E3779B97F4A7C15ull;
    m_pickNext();
    return 0;
}

void DsdOverviewFilter::m_pickNext()
{
    // xorshift64: cheap, and the same picks on every run of the same track.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 7;
    m_random ^= m_random << 17;
    m_pickFrame = m_group * m_stride + ((m_random >> 32) * m_stride >> 32);
}

std::size_t DsdOverviewFilter::maxOutput(std::size_t bytes) const
{
    if (!m_stride)
        return 0;
    return (bytes / m_channels / m_bytesPerFrame / m_stride + 2) * m_channels;
}

std::size_t DsdOverviewFilter::filter(const std::uint8_t* dsd, std::size_t bytes, double* out)
{
    if (!m_stride || !dsd || bytes < m_channels)
        return 0;
    const std::uint32_t ch = m_channels;
    const std::size_t perChannel = bytes / ch;
    const std::size_t w = m_windowBytes;
    // Only the picked frames' windows are read, straight from the interleaved bytes; a window
    // that begins before this call's bytes is put together from the stream's last bytes.
    const std::uint64_t fedAfter = m_fed + perChannel;
    std::size_t written = 0;
    const float* tables = m_tables.data();
    std::size_t pending = 0;
    const std::uint8_t* spans[8];
    std::size_t joined = 0;
    auto flush = [&] {
        float values[64];  // a batch of picks, or one of up to 64 channels
        if (ch == 2 && pending == 4)
            interleavedSums<2, 4>(tables, w, spans, values);
        else if (ch == 1 && pending == 8)
            interleavedSums<1, 8>(tables, w, spans, values);
        else
            for (std::size_t q = 0; q < pending; ++q)
                anySums(tables, w, ch, spans[q], values + q * ch);
        for (std::size_t i = 0; i < pending * ch; ++i)
            out[written + i] = double(values[i]);
        written += pending * ch;
        pending = 0;
        joined = 0;
    };
    const std::size_t batch = ch == 1 ? 8 : ch == 2 ? 4 : 1;
    while (m_pickFrame * m_bytesPerFrame + m_endOffset <= fedAfter) {
        // Early in the stream a window begins before its first byte, in the history's fill.
        const std::int64_t start = std::int64_t(m_pickFrame * m_bytesPerFrame + m_endOffset) - std::int64_t(w);
        if (start >= std::int64_t(m_fed)) {
            spans[pending++] = dsd + (std::uint64_t(start) - m_fed) * ch;
        } else {
            // The window's older bytes are the tail of m_history, which holds the stream's last w
            // bytes of every channel before this call.
            std::uint8_t* joint = m_joints.data() + joined++ * w * ch;
            const std::size_t old = std::size_t(std::int64_t(m_fed) - start);
            std::memcpy(joint, m_history.data() + (w - old) * ch, old * ch);
            std::memcpy(joint + old * ch, dsd, (w - old) * ch);
            spans[pending++] = joint;
        }
        ++m_group;
        m_pickNext();
        if (pending == batch)
            flush();
    }
    if (pending)
        flush();
    if (perChannel >= w) {
        std::memcpy(m_history.data(), dsd + (perChannel - w) * ch, w * ch);
    } else {
        std::memmove(m_history.data(), m_history.data() + perChannel * ch, (w - perChannel) * ch);
        std::memcpy(m_history.data() + (w - perChannel) * ch, dsd, perChannel * ch);
    }
    m_fed = fedAfter;
    return written;
}

}  // namespace Corvelane::Audio
