// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/SegmentedStreamSource.h"

#include <limits>

namespace Corvelane::Audio {

namespace {

// Lets a source made of segments behave like its inner decoder. A derived class hands over the
// decoder through m_adoptDecoder; until then reads set ReadStatusError and, like seek, return this
// value. Before each call m_routedDecoder copies the channel settings down to the decoder. After
// each read m_takeDecoderRate carries a rate change up, and m_checkedEnd turns the end of a broken
// stream into an error.
constexpr std::int64_t NoDecoder = -100;

}  // namespace

SegmentedStreamSource::SegmentedStreamSource(const std::string& location, std::int32_t maxChannels,
                                             const std::string& postData, std::string formatPrefix)
    : AudioFileLoader(location, maxChannels, postData, true), m_maxChannels(maxChannels),
      m_formatPrefix(std::move(formatPrefix))
{
}

std::string SegmentedStreamSource::formatName() const
{
    return m_decoder ? m_formatPrefix + " " + m_decoder->formatName() : m_formatPrefix;
}

// The decoder must not be null and should already know its format, since the fields are copied
// once, here.
void SegmentedStreamSource::m_adoptDecoder(std::shared_ptr<AudioFileLoader> decoder)
{
    m_decoder = std::move(decoder);
    sampleRate = m_decoder->sampleRate;
    nativeSampleRate = m_decoder->nativeSampleRate;
    channels = m_decoder->channels;
    channelMask = m_decoder->channelMask;
    bitsPerSample = m_decoder->bitsPerSample;
    // The largest value stands for an unknown length, and the two flags below say the same to code
    // that tests them.
    totalFrames = std::numeric_limits<std::int64_t>::max();
    unknownLength = true;
    endlessStream = true;
}

// Runs before every read and seek, so settings changed on this source between two calls reach the
// decoder in time. The channel map is assigned only when it differs.
AudioFileLoader* SegmentedStreamSource::m_routedDecoder()
{
    if (!m_decoder)
        return nullptr;
    AudioFileLoader& d = *m_decoder;
    d.processChannels = processChannels;
    d.deviceChannels = deviceChannels;
    if (d.channelMap != channelMap)
        d.channelMap = channelMap;
    d.followsRateChange = followsRateChange;
    return &d;
}

void SegmentedStreamSource::m_takeDecoderRate()
{
    AudioFileLoader& d = *m_decoder;
    // A negative position means that no change is pending.
    if (d.rateChangeAt < 0)
        return;
    rateChangeAt = d.rateChangeAt;
    rateChangeTo = d.rateChangeTo;
    rateChangeNative = d.rateChangeNative;
    // Cleared once taken, or the next read would report the same change again.
    d.rateChangeAt = -1;
    d.rateChangeNative = 0;
}

// Only the status is altered; the frame count stays, so audio decoded before the break is still
// handed on. Statuses other than the end pass unchanged.
std::int64_t SegmentedStreamSource::m_checkedEnd(std::int64_t frames, std::int32_t& status) const
{
    // The listener is told that the track ended early, and the next one starts, instead of
    // the cut passing for the track's end.
    if (status == ReadStatusEnd && m_streamBroken())
        status = ReadStatusError;
    return frames;
}

// There is no status to set here, so the negative result is the only sign of a missing decoder.
std::int64_t SegmentedStreamSource::seek(std::int64_t frame, bool direct)
{
    AudioFileLoader* decoder = m_routedDecoder();
    return decoder ? decoder->seek(frame, direct) : NoDecoder;
}

std::int64_t SegmentedStreamSource::readPlanar(double* const* channelBuffers, std::uint64_t frames,
                                               std::int32_t& status)
{
    AudioFileLoader* decoder = m_routedDecoder();
    if (!decoder) {
        status = ReadStatusError;
        return NoDecoder;
    }
    const std::int64_t read = decoder->readPlanar(channelBuffers, frames, status);
    // The change is fetched after the read, which is what reports it, and whatever the read's
    // status.
    m_takeDecoderRate();
    return m_checkedEnd(read, status);
}

std::int64_t SegmentedStreamSource::readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status)
{
    AudioFileLoader* decoder = m_routedDecoder();
    if (!decoder) {
        status = ReadStatusError;
        return NoDecoder;
    }
    const std::int64_t read = decoder->readInterleavedFloat(dst, frames, status);
    m_takeDecoderRate();
    return m_checkedEnd(read, status);
}

std::int64_t SegmentedStreamSource::readInterleavedInt32(std::int32_t* dst, std::uint64_t frames,
                                                         std::int32_t& status)
{
    AudioFileLoader* decoder = m_routedDecoder();
    if (!decoder) {
        status = ReadStatusError;
        return NoDecoder;
    }
    const std::int64_t read = decoder->readInterleavedInt32(dst, frames, status);
    m_takeDecoderRate();
    return m_checkedEnd(read, status);
}

}  // namespace Corvelane::Audio
