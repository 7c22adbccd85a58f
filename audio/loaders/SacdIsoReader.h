// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Super Audio CD disc images (".iso"): the master table of contents, one area (stereo or
// multichannel) with its track list and texts, and the plain DSD of one track at a time,
// gathered from the audio packets of the area's sectors. Positions count bytes per channel
// from the start of the area; a track is chosen through applyTrackSourceInfo.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/loaders/DstDecoder.h"
#include "audio/source/ByteReader.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "library/tracks/TrackSourceInfo.h"

namespace Corvelane::Audio {

class SacdIsoReader final : public DsdAudioFileLoader {
public:
    using DsdAudioFileLoader::DsdAudioFileLoader;
    ~SacdIsoReader() override;

    // The extension is "iso" (any case) and the file holds "SACDMTOC" in either sector layout.
    // Any thread.
    static bool isSacdIso(const std::string& location);

    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override { return "SACD ISO"; }
    std::vector<Data::TrackSourceInfo> containedTracks() override { return m_tracks; }
    // Selects the record's track on the disc (by its number) before the base applies it.
    void applyTrackSourceInfo(const Data::TrackSourceInfo& info) override;
    // Positions at byte `position` of every channel, counted from the area's start; the
    // position inside the track that holds it, or -1.
    std::int64_t seekRawDsd(std::int64_t position) override;
    std::int64_t readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder) override;

    // Choose the multichannel area whenever there is one (the library's scan sets it).
    bool preferMultichannel = false;

    // Tests read the layout found. Owner's thread, after open.
    std::uint32_t sectorSize() const { return m_sectorSize; }
    std::int32_t frameCount() const { return m_frameCount; }

    // One text of a disc converted to UTF-8 from the character set of `code`. Any thread.
    static std::string decodeText(const std::uint8_t* text, std::size_t maxBytes, std::uint32_t code);

private:
    struct FrameEntry {
        std::uint32_t sector = 0;
        std::uint32_t packet = 0;
        std::uint32_t size = 0;
    };
    struct Track {
        std::uint32_t firstSector = 0;
        std::int64_t startByte = 0;   // per channel, from the area's start
        std::int64_t lengthBytes = 0;
    };

    // Whole sectors read into `dst` (2048 data bytes each).
    std::uint32_t m_readSectors(std::uint8_t* dst, std::uint32_t count, std::uint32_t first);
    bool m_indexTrack(std::size_t track);
    int m_readFrame(std::int32_t index);

    std::unique_ptr<ByteReader> m_reader;
    std::uint32_t m_sectorSize = 2048;
    std::vector<Data::TrackSourceInfo> m_tracks;
    std::vector<Track> m_layout;
    std::uint32_t m_trackAreaFirst = 0;
    std::uint32_t m_trackAreaLast = 0;
    std::int64_t m_areaBytes = 0;
    bool m_dstCoded = false;
    std::int32_t m_currentTrack = -1;
    std::vector<FrameEntry> m_frameIndex;
    std::int32_t m_frameCount = 0;
    std::int32_t m_nextFrame = 0;
    std::vector<std::uint8_t> m_frame;
    std::int64_t m_bytesLeft = 0;

    // DST-coded areas: each frame's packets are gathered, then decoded into m_frame.
    std::unique_ptr<DstDecoder> m_dstDecoder;
    std::vector<std::uint8_t> m_dstFrame;
};

}  // namespace Corvelane::Audio
