// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/BlockDecoderSource.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Audio {

// Setting position and length both to zero makes the block count as used up, so the next m_read
// decodes a fresh one. The pending skip is cleared as well, so a seek has to drop the block before
// it calls m_skipAhead.
void BlockDecoderSource::m_dropBlock()
{
    m_blockFrames = 0;
    m_blockPosition = 0;
    m_pendingSkip = 0;
}

// Serves a read in runs that each lie inside one block. With 300 frames left, blocks of 512 and
// 1000 wanted, `deliver` gets runs of 300, 512 and 188, and 324 frames stay for the next read.
template <typename Deliver>
std::int64_t BlockDecoderSource::m_read(std::uint64_t frames, std::int32_t& status, Deliver deliver)
{
    // The router copies the channel layout as it stands now, so the loader's channel fields must
    // be set before the first read or readsConverted call.
    if (!m_router)
        m_router.emplace(*this);
    std::uint64_t delivered = 0;
    while (delivered < frames) {
        if (m_blockPosition >= m_blockFrames) {
            // Checked only when a new block is needed, so frames already decoded still go out.
            // `status` stays untouched here, unlike at the end or on an error.
            if (abortRequested.load())
                break;
            const std::int64_t decoded = m_decodeBlock();
            if (decoded < 0) {
                status = std::int32_t(decoded);
                break;
            }
            if (decoded == 0) {
                status = ReadStatusEnd;
                break;
            }
            m_blockFrames = decoded;
            m_blockPosition = 0;
            // Taken before the skip: dropped frames produce no output, so `delivered` is still
            // where the new rate begins. The exchange clears the rate, so it is told once.
            if (const std::uint32_t rate = std::exchange(m_pendingRate, 0)) {
                rateChangeAt = std::int64_t(delivered);
                rateChangeTo = rate;
                rateChangeNative = rate;
            }
            // A skip may span blocks: 1000 pending frames use up a block of 512, then 488 of the
            // next. `continue` returns to the position test, since a block dropped whole has
            // nothing to deliver.
            if (m_pendingSkip) {
                const std::uint64_t drop = std::min<std::uint64_t>(m_pendingSkip, std::uint64_t(decoded));
                m_blockPosition = std::int64_t(drop);
                m_pendingSkip -= drop;
                continue;
            }
        }
        const std::uint64_t take = std::min<std::uint64_t>(frames - delivered, std::uint64_t(m_blockFrames - m_blockPosition));
        deliver(*m_router, std::uint64_t(m_blockPosition), take, delivered);
        m_blockPosition += std::int64_t(take);
        delivered += take;
    }
    return std::int64_t(delivered);
}

std::int64_t BlockDecoderSource::readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status)
{
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    return m_read(frames, status, [&](const ChannelRouter& router, std::uint64_t from, std::uint64_t n, std::uint64_t at) {
        if (m_doubleSamples)
            router.toPlanar(m_doubleBlock.data() + from * ch, n, channelBuffers, at);
        else if (m_floatSamples)
            router.toPlanar(m_floatBlock.data() + from * ch, n, channelBuffers, at);
        else
            router.toPlanar(m_intBlock.data() + from * ch, m_scaleBits, n, channelBuffers, at);
    });
}

std::int64_t BlockDecoderSource::readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status)
{
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    return m_read(frames, status, [&](const ChannelRouter& router, std::uint64_t from, std::uint64_t n, std::uint64_t at) {
        // Output frames are as wide as the router's outputs, while the block is stepped by the
        // source's channels.
        float* out = dst + at * router.outputChannels();
        if (m_doubleSamples)
            router.toFloat(m_doubleBlock.data() + from * ch, n, out);
        else if (m_floatSamples)
            router.toFloat(m_floatBlock.data() + from * ch, n, out);
        else
            router.toFloat(m_intBlock.data() + from * ch, m_scaleBits, n, out);
    });
}

std::int64_t BlockDecoderSource::readInterleavedInt32(std::int32_t* dst, std::uint64_t frames, std::int32_t& status)
{
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    return m_read(frames, status, [&](const ChannelRouter& router, std::uint64_t from, std::uint64_t n, std::uint64_t at) {
        std::int32_t* out = dst + at * router.outputChannels();
        if (m_doubleSamples)
            router.toInt24(m_doubleBlock.data() + from * ch, n, out);
        else if (m_floatSamples)
            router.toInt24(m_floatBlock.data() + from * ch, n, out);
        else
            router.toInt24(m_intBlock.data() + from * ch, m_scaleBits, n, out);
    });
}

// readConverted bypasses the router, so it is allowed only for integer blocks whose channels
// already sit in output order and match the converter's count.
bool BlockDecoderSource::readsConverted(const SampleConverter& converter)
{
    if (!m_integerBlocksDirect || m_floatSamples || m_doubleSamples || m_scaleBits < 1 || m_scaleBits > 32 ||
        !converter.takesIntegers())
        return false;
    if (!m_router)
        m_router.emplace(*this);
    return m_router->passesThrough() && converter.channels() == m_router->outputChannels();
}

// Call only after readsConverted returned true: m_intBlock is read here without checking the
// sample kind.
std::int64_t BlockDecoderSource::readConverted(const SampleConverter& converter, std::uint8_t* dst,
                                               std::uint64_t frames, std::int32_t& status)
{
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    const std::uint64_t frameBytes = std::uint64_t(converter.outputBytesPerSample()) * converter.channels();
    return m_read(frames, status, [&](const ChannelRouter&, std::uint64_t from, std::uint64_t n, std::uint64_t at) {
        converter.fromIntegers(m_intBlock.data() + from * ch, m_scaleBits, dst + at * frameBytes, n);
    });
}

}  // namespace Corvelane::Audio
