// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The segments of adaptive network streams that carry AAC (plain, HE-AAC, HE-AAC v2) or
// Apple Lossless: MP4, plain or fragmented, or a raw AAC stream with ADTS headers. Our own
// walker lists the packets; libavcodec decodes them one at a time.

#include <memory>
#include <string>
#include <vector>

#include "audio/loaders/Mp4SegmentParser.h"
#include "audio/loaders/StreamRateFollower.h"
#include "audio/source/BlockDecoderSource.h"
#include "audio/source/ByteReader.h"

namespace Corvelane::Platform {
class FfmpegPacketDecoder;
}

namespace Corvelane::Audio {

class AudioFileM4aLoader : public BlockDecoderSource {
public:
    AudioFileM4aLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                       bool endlessStream);
    ~AudioFileM4aLoader() override;

    std::int32_t typeId() const override { return 9; }
    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override { return codecName; }
    void interruptRead() override;
    // Plain MP4 only: the packet that holds `frame` is read next, from its first frame on
    // with the frames before `frame` dropped. The frame, or -1. Loading thread.
    std::int64_t seek(std::int64_t frame, bool direct) override;

    // Set before open by the segment factory: the segment's reader and its content type.
    std::shared_ptr<ByteReader> reader;
    std::string contentType;

    // "AAC", "HE-AAC", "HE-AAC V2", "xHE-AAC" or "Apple Lossless"; after open.
    std::string codecName;
    bool isAdts = false;
    bool isFragmented = false;
    // The packets of the movie (plain MP4) or of the current fragment.
    const std::vector<SegmentPacket>& packetTable() const { return m_packets; }
    std::size_t packetIndex() const { return m_packetIndex; }

private:
    std::int64_t m_decodeBlock() override;
    // One packet through the decoder into m_doubleBlock, `frames` set to what it produced:
    // SegmentOk, or a decode-step status (SegmentEnd at the end of the data). Loading thread.
    int m_decodePacket(std::int64_t& frames);
    // Brings the `frames` decoded frames in m_decoded to the delivered rate (or marks a
    // followed change) and makes the block of them: SegmentOk, or SegmentFailed when no
    // converter can be made. Loading thread.
    int m_deliverDecoded(std::int64_t& frames);
    // Makes m_doubleBlock of the `frames` frames in m_decoded, `have` values a frame, laid out
    // for `channels`. Loading thread.
    void m_takeDecoded(std::int64_t frames, std::uint32_t have);
    // At the end of the data: the frames the rate follower still held, in m_doubleBlock; 0
    // when it held none. Loading thread.
    std::int64_t m_drainedTail();
    bool m_openAdts();
    // A fragmented stream's new movie box (a later initialisation section): the decoder is
    // made again for what it says. False when it cannot be. Loading thread.
    bool m_takeMovie(const Mp4Track& movie);
    bool m_openMp4();
    bool m_createDecoder(bool alac, const std::vector<std::uint8_t>& config, std::uint32_t rate,
                         std::uint32_t count);
    // Takes the layout the decoder really produced (SBR and PS change rate and channels).
    void m_adoptDecodedLayout();
    void m_dropReader();

    std::unique_ptr<Platform::FfmpegPacketDecoder> m_decoder;
    std::vector<SegmentPacket> m_packets;
    std::size_t m_packetIndex = 0;
    std::int64_t m_dataOffset = 0;
    // The rate the packet table counts frames at (the sample entry's).
    std::uint32_t m_tableRate = 0;
    std::int64_t m_fragmentBytesLeft = 0;
    std::vector<std::uint8_t> m_packetBuffer;
    // Set once the first packet has given the layout the decoder really produces.
    bool m_layoutSettled = false;
    std::vector<double> m_decoded;
    std::string m_shownLocation;
    // The rate and channels the ADTS headers gave the decoder; a header that changes them
    // makes the decoder again.
    std::uint32_t m_adtsRate = 0;
    std::uint32_t m_adtsChannels = 0;
    // What the movie box the decoder was made for said.
    bool m_movieAlac = false;
    std::vector<std::uint8_t> m_movieCookie;
    std::uint32_t m_movieChannels = 0;
    // Whether the source was asked to follow the rate of the decoder made last; where it
    // does not, its blocks are brought to the rate delivered so far.
    bool m_rateAsked = false;
    // The source said yes for the packet decoded last: it goes out at its own rate. Loading
    // thread.
    bool m_followsPacket = false;
    // The rate the blocks go out at: the stream's first, or the one a followed change went on
    // at (`sampleRate` changes only when the loading task takes the change). Loading thread.
    std::uint32_t m_deliveredRate = 0;
    StreamRateFollower m_rateFollower;
    // A decoded packet kept back while the converted stretch it ended gives out its tail, and
    // its frames (-1: none kept). Loading thread.
    std::vector<double> m_heldPacket;
    std::int64_t m_heldFrames = -1;
};

}  // namespace Corvelane::Audio
