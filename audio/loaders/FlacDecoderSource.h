// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FLAC and Ogg FLAC files, streams and stream segments, decoded by libFLAC block by block.

#include <memory>
#include <string>

#include "audio/source/BlockDecoderSource.h"
#include "audio/source/ByteReader.h"
#include "platform/flac/FlacStreamDecoder.h"

namespace Corvelane::Audio {

class FlacDecoderSource : public BlockDecoderSource, public Platform::FlacStreamDecoder::Sink {
public:
    FlacDecoderSource(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                      bool endlessStream);
    ~FlacDecoderSource() override;

    // The extension is "flac" or "oga" (compared lower-cased). Any thread.
    static bool isFlacPath(const std::string& location);
    // One of the FLAC and Ogg content types, in any letter case. Any thread.
    static bool isFlacMimeType(const std::string& contentType);

    std::int32_t typeId() const override { return 6; }
    // A local file is decoded from its path; an http or https address, or any location when
    // `reader` is set, from the byte reader.
    bool open(const std::string& location) override;
    void release() override;
    // A blocked read of a network stream returns. Any thread.
    void interruptRead() override;
    std::string formatName() const override;
    std::int64_t seek(std::int64_t frame, bool direct) override;

    bool isOgg() const { return m_isOgg; }

    // Set before open by the segment factory: the reader the segments come through.
    std::shared_ptr<ByteReader> reader;

private:
    bool m_openFile(const std::string& location);
    bool m_openReader(const std::string& location);
    // The checks of the stream information both opens end with; `shown` names the input.
    bool m_checkStream(const std::string& shown);
    std::int64_t m_decodeBlock() override;
    void onStreamInfo(const Platform::FlacStreamDecoder::StreamInfo& info) override;
    bool onBlock(const std::int32_t* const* buffers, std::uint32_t samples, std::uint32_t blockChannels,
                 std::uint32_t bits, std::uint64_t firstSample) override;
    // The tags of a stream, which no tag reader sees: title, album, composer, artists and the
    // front cover go into the tag record.
    void onComment(const std::string& entry) override;
    void onPicture(std::uint32_t type, const std::uint8_t* data, std::size_t size) override;
    void m_fail();
    // The stream ended before the samples its header counts; asks its reader for the rest.
    bool m_shortOfItsLength() const;
    bool m_askPastEnd();

    std::unique_ptr<Platform::FlacStreamDecoder> m_decoder;
    bool m_isOgg = false;
    std::int32_t m_maxBlockSize = 0;
    std::int64_t m_lastBlockFrames = 0;
    bool m_blockArrived = false;
    std::int64_t m_decodedEnd = 0;  // the sample after the last one decoded
    int m_pastEndAsks = 0;
};

}  // namespace Corvelane::Audio
