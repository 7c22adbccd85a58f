// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The source of an HLS stream: the playlists are loaded (the variant of the largest bandwidth
// when the address is a master playlist), the segments become one byte stream (through the
// transport-stream demultiplexer for TS segments), and an inner decoder reads it. The stream
// has no known length and cannot seek.

#include <memory>
#include <string>

#include "audio/stream/SegmentedStreamSource.h"
#include "audio/stream/HlsReceiver.h"
#include "audio/stream/MtsStreamDemuxer.h"

namespace Corvelane::Audio {

// The MIME types of HLS playlists; exact after lower-casing, no parameters. Any thread.
bool isHlsMimeType(const std::string& mimeType);

// The segments' media type and whether raw audio segments may begin with ID3 tags, by the
// text after the last "." of the first segment's address; false when it names no known
// type. Any thread.
bool hlsSegmentType(const std::string& uri, std::string& mimeType, bool& id3Prefixed);

class AudioStreamHlsLoader final : public SegmentedStreamSource {
public:
    AudioStreamHlsLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~AudioStreamHlsLoader() override;

    std::int32_t typeId() const override { return 11; }
    // Loads the playlists, starts the first segment and opens the inner decoder. False
    // (logged) on any failure. Owner's thread.
    bool open(const std::string& location) override;
    void interruptRead() override;

    // Set before open to fetch playlists or keep time otherwise (tests).
    DocumentFetcher fetcher;
    HlsTiming timing = HlsTiming::system();

    std::shared_ptr<HlsReceiver> receiver() const { return m_receiver; }

private:
    bool m_streamBroken() const override;
    bool m_fail();

    std::shared_ptr<HlsReceiver> m_receiver;
    std::shared_ptr<MtsStreamDemuxer> m_demuxer;
};

}  // namespace Corvelane::Audio
