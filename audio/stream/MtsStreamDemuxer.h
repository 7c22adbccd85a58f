// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio of an MPEG transport stream (the segments of most HLS streams) as a plain byte
// stream: the first program's first elementary stream, which must be audio (MPEG audio, AAC
// in ADTS or MPEG-4 audio), PES headers taken off, with the MIME type of that stream. Packets of other PIDs are passed over wherever they come; every
// PAT and PMT (each segment repeats them) is read again, so a changed PID is followed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/stream/UrlReader.h"

namespace Corvelane::Audio {

class MtsStreamDemuxer final : public File::UrlReader {
public:
    // Results of readPacket.
    enum PacketResult { Pat = 0, Pmt = 1, AudioPacket = 2, Skipped = 3, Failed = 4, EndOfStream = 5 };

    explicit MtsStreamDemuxer(std::weak_ptr<File::UrlReader> source);

    // Reads one transport packet of the source. Reading thread.
    int readPacket();
    // Reads up to the first PAT and the PMT it names; false (logged) when the stream does
    // not begin as a transport stream of a supported audio type. Reading thread, once.
    bool start();

    // The audio bytes: fewer than asked at the end, -1 on a failure with nothing delivered
    // (the next read fails too).
    std::int64_t read(void* buffer, std::size_t bytes) override;
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override;
    std::int64_t length() const override;
    std::string mimeType() const override { return m_streamMimeType; }
    void interrupt() override;
    void close() override;
    bool atEnd() const override;
    bool isLocalFile() const override { return false; }
    bool isRemote() const override { return true; }

    int pmtPid() const { return m_pmtPid; }
    int audioPid() const { return m_audioPid; }

private:
    static constexpr std::size_t PacketBytes = 188;

    int m_parsePat(std::size_t used);
    int m_parsePmt(std::size_t used);
    int m_readAudio(std::size_t used, bool unitStart);
    std::size_t m_deliver(std::uint8_t* out, std::size_t room);

    std::weak_ptr<File::UrlReader> m_source;
    std::string m_streamMimeType;
    int m_pmtPid = 0;
    int m_programNumber = 0;
    int m_audioPid = 0;
    // Payload bytes of the current PES packet still to come.
    std::int64_t m_pesRemaining = 0;
    bool m_skippingPes = false;  // the current PES on the audio PID is no audio
    std::array<std::uint8_t, PacketBytes> m_packet{};
    std::array<std::uint8_t, PacketBytes> m_payload{};
    std::size_t m_payloadStart = 0;
    std::size_t m_payloadLength = 0;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace Corvelane::Audio
