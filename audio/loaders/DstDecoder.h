// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Direct Stream Transfer: the lossless coding of one-bit audio used by DSDIFF files and SACD
// discs. One call turns one frame (1/75 s of every channel) back into plain DSD bytes.
//
// A frame is either plain DSD or a header (segmentation of every channel into filter and
// probability-table segments, the prediction filters, the probability tables) followed by
// an arithmetic code of the prediction residual. Prediction goes through per-filter tables:
// once per output byte, one lookup per whole history byte the filter reaches gives the shares
// for all eight bit positions at once; each bit then adds one lookup for the bits already
// decoded in its byte, made while the bit before it is still being decoded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/source/PlayBuffer.h"

namespace Corvelane::Audio {

// Reads a frame's bits most significant first; past the data every bit reads as 0 and the
// reader remembers that it ran out, so a damaged length cannot take it outside the frame.
class DstBitReader {
public:
    DstBitReader(const std::uint8_t* data, std::size_t bytes) : m_data(data), m_bits(bytes * 8) {}

    std::uint32_t bit();
    // An unsigned number of `count` bits (0 to 32).
    std::uint32_t bits(int count);
    // A two's-complement number of `count` bits.
    std::int32_t signedBits(int count);
    std::size_t position() const { return m_position; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t length() const { return m_bits; }
    bool exhausted() const { return m_position > m_bits; }

private:
    const std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_position = 0;
};

inline constexpr int DstMaxChannels = 6;
inline constexpr int DstMaxSegments = 8;

// The segmentation of a frame for the filters or for the probability tables.
struct DstSegmentation {
    std::int32_t resolution = 1;
    std::int32_t segmentLength[DstMaxChannels][DstMaxSegments] = {};
    std::int32_t segmentCount[DstMaxChannels] = {};
    std::int32_t tableForSegment[DstMaxChannels][DstMaxSegments] = {};
};

class DstDecoder {
public:
    // `multiple` is the DSD rate over 44100 (64 for 2822400). False (with a message) for more
    // than six channels or a multiple outside 1 to 256. Owner's thread.
    bool init(int channels, int multiple);
    // Decodes one frame into `output` (channels x bytesPerChannel() bytes, channel-
    // interleaved, oldest bit most significant). 0 on success; 1 for a damaged frame, whose
    // message went to the standard error stream and whose output is the DSD idle pattern.
    int decodeFrame(const std::uint8_t* frame, std::size_t length, std::uint8_t* output, int frameNumber);
    void free();

    int channels() const { return m_channels; }
    std::size_t bytesPerChannel() const { return m_bytesPerChannel; }
    std::size_t frameOutputSize() const { return m_bytesPerChannel * std::size_t(m_channels); }

    // The frame-header readers; false (with the message) when the header is unusable.
    // `frameBytes` is the frame length in bytes per channel.
    static bool readSegmentation(DstBitReader& reader, int channels, int frameBytes, int maxSegments,
                                 int minSegmentBits, DstSegmentation& segmentation, int& sameForAllChannels);
    static bool readTableMapping(DstBitReader& reader, int channels, int maxTables, DstSegmentation& segmentation,
                                 int& tableCount, int& sameForAllChannels);
    // The number of bits needed to write x (0 for 0).
    static int bitsFor(std::uint32_t x);

    // Frames longer than this are decoded from their first bytes (a plain six-channel DSD256
    // frame).
    static constexpr std::size_t MaxFrameBytes = 112896;

private:
    bool m_readHeader(DstBitReader& reader);
    bool m_readFilters(DstBitReader& reader);
    bool m_readProbabilityTables(DstBitReader& reader);
    void m_buildMaps();
    bool m_decodeArithmetic(DstBitReader& reader, std::uint8_t* output, int frameNumber);

    int m_channels = 0;
    std::size_t m_bytesPerChannel = 0;
    std::size_t m_bitsPerChannel = 0;
    int m_filterCount = 0;
    int m_tableCount = 0;
    DstSegmentation m_filterSegments;
    DstSegmentation m_tableSegments;
    std::array<int, DstMaxChannels> m_halfProbability = {};
    std::vector<std::array<std::int16_t, 128>> m_coefficients;  // per filter
    std::vector<int> m_order;                                  // per filter
    // Per filter, for each of the 16 whole history bytes before the current output byte, each
    // value of that byte and each position (0 to 7) of the bit to predict in the current byte:
    // the byte's share of the prediction, the eight positions side by side.
    std::vector<std::vector<std::uint16_t>> m_byteShares;
    // Per filter, the share of the 0 to 7 bits already decoded in the current byte: entry
    // 2^r - 1 + v for r bits of value v.
    std::vector<std::array<std::uint16_t, 256>> m_partialShares;
    std::vector<std::uint8_t> m_pastBytes;  // per channel: 16 history bytes, then the frame's
    std::vector<std::array<std::uint8_t, 64>> m_tables;        // per probability table
    std::vector<int> m_tableLength;
    // Sized by the frame (hundreds of kilobytes), made again for every play.
    PlayBuffer<std::uint8_t> m_filterMap;  // channel x bit: filter number
    PlayBuffer<std::uint8_t> m_tableMap;   // channel x bit: probability table number
    PlayBuffer<std::uint8_t> m_codeBits;   // the arithmetic code, one byte per bit
};

}  // namespace Corvelane::Audio
