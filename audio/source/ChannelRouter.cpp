// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/ChannelRouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/source/AudioFileLoader.h"

namespace Corvelane::Audio {

// Settles where each source channel goes, so the conversions only look it up. With 2 outputs, a
// map of {0, 2, -1} for three channels gives targets {0, -1, -1}.
ChannelRouter::ChannelRouter(const AudioFileLoader& loader)
    : m_channels(std::max<std::uint32_t>(loader.channels, 1)), m_outputs(loader.processChannels)
{
    m_targets.assign(m_channels, -1);
    for (std::uint32_t i = 0; i < m_channels; ++i) {
        // A source read before it was fitted to a device delivers its channels in order.
        const std::int32_t t = loader.channelMap.empty() ? std::int32_t(i)
                               : i < loader.channelMap.size() ? loader.channelMap[i] : -1;
        // Targets outside the outputs stay -1, so the conversions need only a sign test before
        // indexing.
        if (t >= 0 && std::uint32_t(t) < m_outputs)
            m_targets[i] = t;
    }
    // A mono source can fill two outputs: with channel map {0, 1}, channel 0 goes to output 0 and
    // m_monoCopy becomes 1. The first target must be valid, as the copy is taken from it.
    if (loader.channels == 1 && loader.deviceChannels > 1 && loader.channelMap.size() > 1 && m_targets[0] >= 0) {
        const std::int32_t second = loader.channelMap[1];
        if (second >= 0 && std::uint32_t(second) < m_outputs && second != m_targets[0])
            m_monoCopy = second;
    }
    // The mono copy's output is not marked as fed; m_planar treats it separately.
    m_fed.assign(m_outputs, false);
    for (std::int32_t t : m_targets)
        if (t >= 0)
            m_fed[std::size_t(t)] = true;
}

// True when each output frame equals its source frame, slot for slot, so a caller may skip routing
// altogether.
bool ChannelRouter::passesThrough() const
{
    if (m_channels != m_outputs || m_monoCopy >= 0)
        return false;
    for (std::uint32_t c = 0; c < m_channels; ++c)
        if (m_targets[c] != std::int32_t(c))
            return false;
    return true;
}

template <typename S, typename D, typename F>
void ChannelRouter::m_interleaved(const S* src, std::uint64_t frames, D* dst, F convert) const
{
    const std::uint32_t in = m_channels;
    const std::uint32_t out = m_outputs;
    if (in == out) {
        bool identity = true;
        for (std::uint32_t c = 0; c < in; ++c)
            identity = identity && m_targets[c] == std::int32_t(c);
        // Every slot is written in this case, so the samples convert as one flat run without the
        // silencing below.
        if (identity) {
            for (std::uint64_t i = 0; i < frames * in; ++i)
                dst[i] = convert(src[i]);
            return;
        }
    }
    // The loop writes only targeted slots, so the rest must be zeroed first. Stereo into four
    // outputs with targets {0, 1} turns (a, b) into (a, b, 0, 0).
    std::fill(dst, dst + frames * out, D(0));
    for (std::uint64_t f = 0; f < frames; ++f) {
        const S* s = src + f * in;
        D* d = dst + f * out;
        // Channels sharing a target are not mixed: the later one replaces the earlier.
        for (std::uint32_t c = 0; c < in; ++c)
            if (m_targets[c] >= 0)
                d[m_targets[c]] = convert(s[c]);
        if (m_monoCopy >= 0)
            d[m_monoCopy] = d[m_targets[0]];
    }
}

// Null entries in `dst` are outputs nobody wants and are skipped. Writing starts at `dstFrame`, so
// successive blocks can fill one buffer.
template <typename S, typename F>
void ChannelRouter::m_planar(const S* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame,
                             F convert) const
{
    // The copy needs both buffers. If only the copy's own buffer exists, the loop below silences
    // it as an unfed output.
    const bool monoCopied = m_monoCopy >= 0 && dst[m_monoCopy] && dst[m_targets[0]];
    // Only outputs that no source channel feeds are silenced; the others are written whole.
    for (std::uint32_t o = 0; o < m_outputs; ++o)
        if (dst[o] && !m_fed[o] && !(monoCopied && std::int32_t(o) == m_monoCopy))
            std::fill(dst[o] + dstFrame, dst[o] + dstFrame + frames, 0.0);
    // Shared targets or a null buffer fall through to the general loop, which tests each channel.
    if (m_channels == 2 && m_targets[0] >= 0 && m_targets[1] >= 0 && m_targets[0] != m_targets[1] &&
        dst[m_targets[0]] && dst[m_targets[1]]) {
        // The common stereo case in one pass over the source.
        double* left = dst[m_targets[0]] + dstFrame;
        double* right = dst[m_targets[1]] + dstFrame;
        for (std::uint64_t f = 0; f < frames; ++f) {
            left[f] = convert(src[2 * f]);
            right[f] = convert(src[2 * f + 1]);
        }
    } else {
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            const std::int32_t t = m_targets[c];
            if (t < 0 || !dst[t])
                continue;
            double* d = dst[t] + dstFrame;
            for (std::uint64_t f = 0; f < frames; ++f)
                d[f] = convert(src[f * m_channels + c]);
        }
    }
    // Must follow the conversion, since it duplicates the finished doubles of the first target.
    if (monoCopied)
        std::memcpy(dst[m_monoCopy] + dstFrame, dst[m_targets[0]] + dstFrame, frames * sizeof(double));
}

// Scales by 2^23 and truncates toward zero: 0.5 becomes 4194304, and 1.0 would be 8388608, one too
// many, so it is held at 8388607.
std::int32_t floatToInt24(float v)
{
    const float scaled = v * 8388608.0f;
    if (scaled >= 8388607.0f)
        return 8388607;
    if (scaled <= -8388608.0f)
        return -8388608;
    // Only NaN differs from itself. It fails both range tests and must be caught before the cast,
    // which is undefined for it.
    if (scaled != scaled)
        return 0;
    return std::int32_t(scaled);
}

namespace {

// Follows floatToInt24 but scales in double, so a 64-bit sample is not rounded to float first.
inline std::int32_t doubleToInt24(double v)
{
    const double scaled = v * 8388608.0;
    if (scaled >= 8388607.0)
        return 8388607;
    if (scaled <= -8388608.0)
        return -8388608;
    if (scaled != scaled)
        return 0;
    return std::int32_t(scaled);
}

}  // namespace

void ChannelRouter::toPlanar(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, double* const* dst,
                             std::uint64_t dstFrame) const
{
    // `scaleBits` must be at least 1. For 16 bits the scale is 1/32768, so -32768 becomes -1.0 and
    // 16384 becomes 0.5.
    const double scale = std::ldexp(1.0, -int(scaleBits - 1));
    m_planar(src, frames, dst, dstFrame, [scale](std::int32_t v) { return double(v) * scale; });
}

void ChannelRouter::toFloat(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, float* dst) const
{
    // A float holds 24 significant bits, so wider samples may be rounded here, unlike in the
    // planar doubles.
    const float scale = std::ldexp(1.0f, -int(scaleBits - 1));
    m_interleaved(src, frames, dst, [scale](std::int32_t v) { return float(v) * scale; });
}

void ChannelRouter::toInt24(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, std::int32_t* dst) const
{
    if (scaleBits <= 24) {
        const int shift = 24 - int(scaleBits);
        // 16-bit samples move up 8 bits, so 1000 becomes 256000. Shifting as unsigned keeps
        // negative samples clear of a signed left shift.
        m_interleaved(src, frames, dst, [shift](std::int32_t v) { return std::int32_t(std::uint32_t(v) << shift); });
    } else {
        // Wider samples lose their low bits without rounding: at 32 bits the shift is 8, and 255
        // becomes 0.
        const int shift = int(scaleBits) - 24;
        m_interleaved(src, frames, dst, [shift](std::int32_t v) { return std::int32_t(v >> shift); });
    }
}

void ChannelRouter::toPlanar(const float* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame) const
{
    m_planar(src, frames, dst, dstFrame, [](float v) { return double(v); });
}

void ChannelRouter::toFloat(const float* src, std::uint64_t frames, float* dst) const
{
    m_interleaved(src, frames, dst, [](float v) { return v; });
}

void ChannelRouter::toInt24(const float* src, std::uint64_t frames, std::int32_t* dst) const
{
    m_interleaved(src, frames, dst, floatToInt24);
}

void ChannelRouter::toPlanar(const double* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame) const
{
    m_planar(src, frames, dst, dstFrame, [](double v) { return v; });
}

void ChannelRouter::toFloat(const double* src, std::uint64_t frames, float* dst) const
{
    // Narrowing does not clamp, so values beyond 1.0 stay beyond it; the toInt24 forms limit them
    // instead.
    m_interleaved(src, frames, dst, [](double v) { return float(v); });
}

void ChannelRouter::toInt24(const double* src, std::uint64_t frames, std::int32_t* dst) const
{
    m_interleaved(src, frames, dst, doubleToInt24);
}

}  // namespace Corvelane::Audio
