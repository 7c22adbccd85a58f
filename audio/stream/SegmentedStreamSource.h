// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the HLS and DASH sources share: an inner decoder reads their segment byte stream, and
// every read and seek of the source is the inner decoder's, routed to this source's channels.

#include <memory>
#include <string>

#include "audio/source/AudioFileLoader.h"

namespace Corvelane::Audio {

class SegmentedStreamSource : public AudioFileLoader {
public:
    SegmentedStreamSource(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                          std::string formatPrefix);

    // The prefix alone before a successful open; then the prefix, a blank and the decoder's name.
    std::string formatName() const override;
    // -100 without a decoder.
    std::int64_t seek(std::int64_t frame, bool direct) override;
    std::int64_t readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status) override;
    std::int64_t readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status) override;
    std::int64_t readInterleavedInt32(std::int32_t* dst, std::uint64_t frames, std::int32_t& status) override;

protected:
    // True once the segment stream ended because a segment could not be had, not because it
    // was all read: the decoder's end is then the source's failure. Any thread.
    virtual bool m_streamBroken() const { return false; }
    // Takes the decoder's format (the bit rate aside); the stream has no known length. Owner's thread, in open.
    void m_adoptDecoder(std::shared_ptr<AudioFileLoader> decoder);

    std::int32_t m_maxChannels;
    std::shared_ptr<AudioFileLoader> m_decoder;

private:
    // The decoder, given this source's channel routing. Loading thread.
    AudioFileLoader* m_routedDecoder();
    // Passes on a change of rate the decoder's last read reported. Loading thread.
    void m_takeDecoderRate();
    // The decoder's read result, its end turned into a failure when the stream broke off.
    std::int64_t m_checkedEnd(std::int64_t frames, std::int32_t& status) const;

    std::string m_formatPrefix;
};

}  // namespace Corvelane::Audio
