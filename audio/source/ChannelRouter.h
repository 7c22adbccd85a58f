// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Delivers decoded interleaved source frames into the three forms every source reads into
// (planar doubles, interleaved floats, interleaved 24-bit words), placing source channel i at
// channelMap[i] and copying a mono source to the second mapped output. One place for what
// every decoder does the same way.

#include <cstdint>
#include <vector>

namespace Corvelane::Audio {

class AudioFileLoader;

// A float sample of full scale 1.0 as a 24-bit value in a 32-bit word (full scale 2^23),
// clipped at both ends; NaN gives 0.
std::int32_t floatToInt24(float v);

class ChannelRouter {
public:
    // Reads the channel layout of `loader` (channels, processChannels, deviceChannels,
    // channelMap) when called; call after the source is fitted to its device.
    explicit ChannelRouter(const AudioFileLoader& loader);

    // Integer samples with full scale 2^(scaleBits - 1).
    void toPlanar(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, double* const* dst,
                  std::uint64_t dstFrame) const;
    void toFloat(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, float* dst) const;
    void toInt24(const std::int32_t* src, unsigned scaleBits, std::uint64_t frames, std::int32_t* dst) const;

    // Float samples with full scale 1.0.
    void toPlanar(const float* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame) const;
    void toFloat(const float* src, std::uint64_t frames, float* dst) const;
    void toInt24(const float* src, std::uint64_t frames, std::int32_t* dst) const;

    // Double samples with full scale 1.0.
    void toPlanar(const double* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame) const;
    void toFloat(const double* src, std::uint64_t frames, float* dst) const;
    void toInt24(const double* src, std::uint64_t frames, std::int32_t* dst) const;

    std::uint32_t outputChannels() const { return m_outputs; }
    // Every source channel goes to the output of its own index, and nothing else is written.
    bool passesThrough() const;

private:
    template <typename S, typename D, typename F>
    void m_interleaved(const S* src, std::uint64_t frames, D* dst, F convert) const;
    template <typename S, typename F>
    void m_planar(const S* src, std::uint64_t frames, double* const* dst, std::uint64_t dstFrame, F convert) const;

    std::uint32_t m_channels;
    std::uint32_t m_outputs;
    std::vector<std::int32_t> m_targets;  // per source channel: output index or -1
    std::int32_t m_monoCopy = -1;          // output that repeats output m_targets[0]
    std::vector<bool> m_fed;               // per output: some source channel writes it
};

}  // namespace Corvelane::Audio
