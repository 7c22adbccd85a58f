// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own walker for the audio segments of adaptive streams: MP4 boxes (plain and fragmented)
// and ADTS headers. It lists the compressed packets and the codec configuration; decoding is
// someone else's. Every size and count comes from outside and is bounded before use.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/source/ByteReader.h"

namespace Corvelane::Audio {

// Decode-step status values shared by the walker and the segment source.
inline constexpr int SegmentOk = 0;
inline constexpr int SegmentEnd = 128;
inline constexpr int SegmentFailed = -2;
inline constexpr int SegmentUnusableFormat = -3;
inline constexpr int SegmentNoInputFormat = -4;
inline constexpr int SegmentBadData = -20;
inline constexpr int SegmentBadFragment = -200;
inline constexpr int SegmentNoMediaData = -300;

// Packets a table may list: a day of 1024-frame packets at 48 kHz, far beyond any segment.
inline constexpr std::size_t MaxSegmentPackets = std::size_t(1) << 22;
// The largest compressed packet accepted: ALAC's 4096 frames of 8 channels at 32 bits, twice.
inline constexpr std::uint32_t MaxPacketBytes = 1u << 18;

struct SegmentPacket {
    std::uint32_t frames = 0;
    std::uint32_t bytes = 0;
};

// What the movie box of an MP4 segment says about its one audio track.
struct Mp4Track {
    bool alac = false;
    std::string codecName;  // "AAC" or "Apple Lossless"; refined from the configuration
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bitRate = 0;  // kbit/s
    std::int64_t totalFrames = 0;
    bool fragmented = false;
    // Position of the first media byte (plain files); packets follow one another from there.
    std::int64_t dataOffset = 0;
    std::vector<SegmentPacket> packets;
    // ALAC: the 24 configuration bytes after the "alac" box header. AAC: the decoder-specific
    // information (AudioSpecificConfig).
    std::vector<std::uint8_t> cookie;
};

// Container or header faults, with a text that says what was wrong.
class SegmentFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks the top-level boxes from the reader's start until an accepted "ftyp", the movie box
// and the media data (or a fragmented movie box) are seen. Leaves the reader at the media
// data of a plain file, or just past the movie box of a fragmented one. Throws
// SegmentFormatError. Reading thread.
Mp4Track parseMp4Container(ByteReader& reader);

// The audio object type of an AudioSpecificConfig (31 escapes to 32 + the next 6 bits); 0
// when it is too short.
int audioObjectType(const std::vector<std::uint8_t>& config);

// One movie fragment: its packets and the media data that holds them.
struct Mp4Fragment {
    std::vector<SegmentPacket> packets;
    std::int64_t fragmentStart = 0;  // position of the "moof"
    std::int64_t dataStart = 0;      // where "tfhd" and "trun" place the first sample
    std::int64_t mediaBytes = 0;     // payload of the following "mdat"
    // A movie box met before the fragment (a stream whose later fragments come under a new
    // initialisation section, of another rate or codec configuration): what it says.
    bool newMovie = false;
    Mp4Track movie;
};

// Reads from the reader's position to the payload of the next fragment's "mdat", leaving the
// reader there; a movie box with an audio track on the way is read into the fragment's
// `movie`. SegmentOk, SegmentEnd (no further fragment), SegmentBadFragment or
// SegmentNoMediaData. Reading thread.
int readMp4Fragment(ByteReader& reader, Mp4Fragment& fragment);

struct AdtsHeader {
    std::uint32_t headerBytes = 7;   // 9 with the checksum
    std::uint32_t payloadBytes = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t frequencyIndex = 0;
    std::uint32_t channelConfiguration = 0;
    std::uint32_t channels = 0;
    int objectType = 0;
};

// Parses the 7 fixed header bytes. SegmentOk, SegmentFailed (no sync word, or a frame length
// shorter than its own header) or SegmentUnusableFormat (a rate index or channel layout
// nothing decodes). Any thread.
int parseAdtsHeader(const std::uint8_t* bytes, AdtsHeader& header);

// The two-byte AudioSpecificConfig an ADTS header stands for.
std::vector<std::uint8_t> adtsAudioSpecificConfig(const AdtsHeader& header);

}  // namespace Corvelane::Audio
