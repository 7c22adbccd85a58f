// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waveform overview's view of native DSD: the levels of the music at 176.4 kHz, as the
// overview's buckets count frames, without converting the whole track to PCM. One FIR goes
// from the DSD bits straight to an overview frame (a table of 256 sums per byte of its
// window), and only one frame of every `stride` is filtered, picked at random within its
// group so that no tone locks onto the picks. A bucket's extremes are those of its picked
// frames: a long track's bucket holds thousands of frames, and the overview is drawn a few
// buckets to a pixel, so the picks miss a peak by what the music moves between two of them
// (at most 2 x stride - 1 frames, 85 microseconds at a stride of 8).
//
// Response: pass band to 30 kHz, stop band from 88.2 kHz at least 60 dB down (the overview's
// resolution needs no more). DSD full scale (all bits set) gives 1.0.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvelane::Audio {

class DsdOverviewFilter {
public:
    static constexpr std::uint32_t FrameRate = 176400;

    // 0 when dsdRate is a whole number of bytes per overview frame (DSD32 to DSD1024), the
    // channels 1 to 64 and the stride at least 1, else -1 (the filter stays unusable). Starts
    // the stream afresh: the first group stands for the first overview frame after the
    // filter's delay. `oldestBitLow` takes bytes that carry their oldest bit in the least
    // significant position. Owner's thread.
    int init(std::uint32_t channels, std::uint32_t dsdRate, std::uint32_t stride, bool oldestBitLow = false);
    // Feeds `bytes` channel-interleaved DSD bytes (in the bit order init was given; a whole
    // number of frames of every channel) and writes, for every group of `stride` overview
    // frames whose picked frame the bytes complete, that frame's value of every channel,
    // interleaved. Returns the doubles written; `out` holds at least maxOutput(bytes).
    // Loading thread.
    std::size_t filter(const std::uint8_t* dsd, std::size_t bytes, double* out);
    // The most doubles filter writes for `bytes` input bytes.
    std::size_t maxOutput(std::size_t bytes) const;
    std::uint32_t stride() const { return m_stride; }

private:
    // Picks the frame of group m_group, counted from the stream's start.
    void m_pickNext();

    std::uint32_t m_channels = 0;
    std::uint32_t m_stride = 0;
    std::size_t m_bytesPerFrame = 0;
    // Window bytes (a whole number of eight-byte words), the first one the oldest.
    std::size_t m_windowBytes = 0;
    std::vector<float> m_tables;
    // Frame f's window ends (one past its newest byte) at byte f x bytes a frame + this.
    std::uint64_t m_endOffset = 0;
    // The stream's last m_windowBytes bytes of every channel, interleaved; room for windows
    // that begin in them.
    std::vector<std::uint8_t> m_history;
    std::vector<std::uint8_t> m_joints;
    // Bytes of every channel fed so far, the next group and its picked frame.
    std::uint64_t m_fed = 0;
    std::uint64_t m_group = 0;
    std::uint64_t m_pickFrame = 0;
    std::uint64_t m_random = 0;
};

}  // namespace Corvelane::Audio
