// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source whose decoder hands out blocks of interleaved samples (integers or floats); the
// three read forms are served from the last block, so each decoder only decodes and seeks.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "audio/source/ChannelRouter.h"
#include "audio/source/PlayBuffer.h"

namespace Corvelane::Audio {

class BlockDecoderSource : public AudioFileLoader {
public:
    using AudioFileLoader::AudioFileLoader;

    std::int64_t readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status) override;
    std::int64_t readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status) override;
    std::int64_t readInterleavedInt32(std::int32_t* dst, std::uint64_t frames, std::int32_t& status) override;
    bool readsConverted(const SampleConverter& converter) override;
    std::int64_t readConverted(const SampleConverter& converter, std::uint8_t* dst, std::uint64_t frames,
                               std::int32_t& status) override;

protected:
    // Decodes the next block into m_intBlock (full scale 2^(m_scaleBits - 1)), with
    // m_floatSamples into m_floatBlock, or with m_doubleSamples into m_doubleBlock (full scale
    // 1.0); `channels` samples per frame. Returns the frames decoded,
    // 0 at the end of the data, a negative status on a decoding error. Loading thread.
    virtual std::int64_t m_decodeBlock() = 0;
    // Forgets the buffered block (after a seek).
    void m_dropBlock();
    // Drops the first `frames` frames of what follows (a seek that lands inside a block).
    void m_skipAhead(std::uint64_t frames) { m_pendingSkip += frames; }
    // A block the decoder delivered outside m_decodeBlock (a seek) is served next, from its
    // frame `from` on.
    void m_blockReady(std::int64_t frames, std::int64_t from = 0)
    {
        m_blockFrames = frames;
        m_blockPosition = from;
    }

    // The block m_decodeBlock just made is the first at `rate`: the read that serves it says
    // where in its output the new rate begins. The decoder leaves `sampleRate` as it is: the
    // loading task takes the new rate when it marks the change, under the rates' lock, since
    // other threads read it meanwhile.
    void m_rateChangesHere(std::uint32_t rate) { m_pendingRate = rate; }

    // Remade for every play, and at many channels or long blocks past what the allocator
    // would keep for itself: their pages are their own.
    PlayBuffer<std::int32_t> m_intBlock;
    PlayBuffer<float> m_floatBlock;
    PlayBuffer<double> m_doubleBlock;
    bool m_floatSamples = false;
    // 64-bit float sources keep their precision up to the planar doubles of the chain.
    bool m_doubleSamples = false;
    unsigned m_scaleBits = 16;
    // Set by decoders whose integer blocks are all their reads deliver (no read of their own
    // in between), so integer slots may be written from the blocks directly.
    bool m_integerBlocksDirect = false;

private:
    template <typename Deliver>
    std::int64_t m_read(std::uint64_t frames, std::int32_t& status, Deliver deliver);

    std::int64_t m_blockFrames = 0;
    std::int64_t m_blockPosition = 0;
    std::uint64_t m_pendingSkip = 0;
    // The rate of a change met and not yet told by a read (0: none).
    std::uint32_t m_pendingRate = 0;
    std::optional<ChannelRouter> m_router;
};

}  // namespace Corvelane::Audio
