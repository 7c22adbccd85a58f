// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/DstDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/source/DsdAudioFileLoader.h"

namespace Corvelane::Audio {

namespace {

constexpr int MaxFilterSegments = 4;
constexpr int MinFilterSegmentBits = 1024;
constexpr int MaxTableSegments = 8;
constexpr int MinTableSegmentBits = 32;
constexpr int MaxTableLength = 64;

// Coded coefficients and probability-table entries are predicted from the previous ones by
// one of three fixed predictors (in eighths, negated); only the residual is Rice-coded.
struct CodedPrediction {
    int order[3];
    int coefficient[3][3];
};
constexpr CodedPrediction FilterPrediction = {{1, 2, 3}, {{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}}};
constexpr CodedPrediction TablePrediction = {{1, 2, 3}, {{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}}};

void report(const char* message)
{
    std::fputs(message, stderr);
}

// A Rice code: a run of zeros ended by a one (the quotient), `m` low bits, then a sign bit
// for a value other than 0. A run through the end of the data gives INT32_MIN, which every
// caller rejects as out of range.
std::int32_t riceValue(DstBitReader& reader, int m)
{
    std::int32_t quotient = 0;
    while (reader.bit() == 0) {
        if (reader.exhausted() || quotient > (1 << 20))
            return INT32_MIN;
        ++quotient;
    }
    std::int32_t value = (quotient << m) + std::int32_t(reader.bits(m));
    if (value != 0 && reader.bit())
        value = -value;
    return value;
}

// The residual's rounding around the predictor, as the coder applies it.
std::int32_t addPrediction(std::int32_t residual, int prediction)
{
    return prediction >= 0 ? residual - (prediction + 4) / 8 : residual + (-prediction + 3) / 8;
}

// The seven low bits of a coefficient in reverse order, plus one: the probability of the
// symbol that opens every arithmetic code.
int openingProbability(std::int16_t coefficient)
{
    const unsigned low = unsigned(coefficient) & 0x7F;
    unsigned reversed = 0;
    for (int i = 0; i < 7; ++i)
        if (low >> i & 1)
            reversed |= 1u << (6 - i);
    return int(reversed) + 1;
}

}  // namespace

std::uint32_t DstBitReader::bit()
{
    const std::size_t at = m_position++;
    if (at >= m_bits) {
        m_position = m_bits + 1;
        return 0;
    }
    return (m_data[at >> 3] >> (7 - (at & 7))) & 1;
}

std::uint32_t DstBitReader::bits(int count)
{
    if (count < 0) {
        report("\nERROR: a negative number of bits allocated\n");
        return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 1 | bit();
    return value;
}

std::int32_t DstBitReader::signedBits(int count)
{
    const std::uint32_t value = bits(count);
    if (count > 0 && count < 32 && (value >> (count - 1) & 1))
        return std::int32_t(value) - (std::int32_t(1) << count);
    return std::int32_t(value);
}

int DstDecoder::bitsFor(std::uint32_t x)
{
    int n = 0;
    while (n < 32 && (std::uint64_t(1) << n) <= x)
        ++n;
    return n;
}

bool DstDecoder::readSegmentation(DstBitReader& reader, int channels, int frameBytes, int maxSegments,
                                  int minSegmentBits, DstSegmentation& s, int& sameForAllChannels)
{
    const std::int32_t maxSegmentBytes = frameBytes - minSegmentBits / 8;
    bool haveResolution = false;
    int segment = 0;
    std::int64_t definedBits = 0;
    std::int32_t remaining = maxSegmentBytes;
    // One explicit segment of channel `c`; false when the header is unusable.
    auto explicitSegment = [&](int c) {
        if (!haveResolution) {
            s.resolution = std::int32_t(reader.bits(bitsFor(std::uint32_t(std::max(maxSegmentBytes, 0)))));
            if (s.resolution == 0 || s.resolution > maxSegmentBytes) {
                report("ERROR: Invalid segment resolution!\n");
                return false;
            }
            haveResolution = true;
        }
        const std::int32_t length = std::int32_t(reader.bits(bitsFor(std::uint32_t(remaining / s.resolution))));
        const std::int64_t lengthBits = std::int64_t(s.resolution) * length * 8;
        if (lengthBits < minSegmentBits || lengthBits > std::int64_t(frameBytes) * 8 - minSegmentBits - definedBits) {
            report("ERROR: Invalid segment length!\n");
            return false;
        }
        s.segmentLength[c][segment] = length;
        ++segment;
        definedBits += lengthBits;
        remaining -= s.resolution * length;
        return true;
    };
    // The open last segment; the tables hold at most DstMaxSegments of them.
    auto closeChannel = [&](int c) {
        if (segment >= DstMaxSegments) {
            report("ERROR: Too many segments for this channel!\n");
            return false;
        }
        s.segmentCount[c] = segment + 1;
        s.segmentLength[c][segment] = 0;
        return true;
    };

    sameForAllChannels = int(reader.bit());
    if (sameForAllChannels) {
        std::uint32_t endOfChannel = reader.bit();
        while (!endOfChannel) {
            if (segment >= maxSegments) {
                report("ERROR: Too many segments for this channel!\n");
                return false;
            }
            if (!explicitSegment(0))
                return false;
            endOfChannel = reader.bit();
        }
        if (!closeChannel(0))
            return false;
        for (int c = 1; c < channels; ++c) {
            s.segmentCount[c] = s.segmentCount[0];
            std::copy_n(s.segmentLength[0], DstMaxSegments, s.segmentLength[c]);
        }
    } else {
        int c = 0;
        while (c < channels) {
            if (segment >= maxSegments) {
                report("ERROR: Too many segments for this channel!\n");
                return false;
            }
            if (reader.bit()) {
                if (!closeChannel(c))
                    return false;
                ++c;
                segment = 0;
                definedBits = 0;
                remaining = maxSegmentBytes;
            } else if (!explicitSegment(c)) {
                return false;
            }
        }
    }
    if (!haveResolution)
        s.resolution = 1;
    return !reader.exhausted();
}

bool DstDecoder::readTableMapping(DstBitReader& reader, int channels, int maxTables, DstSegmentation& s,
                                  int& tableCount, int& sameForAllChannels)
{
    s.tableForSegment[0][0] = 0;
    int count = 1;
    auto readTable = [&](int c, int k) {
        const int value = int(reader.bits(bitsFor(std::uint32_t(count))));
        if (value > count) {
            report("ERROR: Invalid table number for segment!\n");
            return false;
        }
        if (value == count)
            ++count;
        s.tableForSegment[c][k] = value;
        return true;
    };
    sameForAllChannels = int(reader.bit());
    if (sameForAllChannels) {
        for (int k = 1; k < s.segmentCount[0]; ++k)
            if (!readTable(0, k))
                return false;
        bool same = true;
        for (int c = 1; c < channels; ++c) {
            if (s.segmentCount[c] != s.segmentCount[0]) {
                report("ERROR: Mapping can't be the same for all channels!\n");
                same = false;
            }
            std::copy_n(s.tableForSegment[0], s.segmentCount[0], s.tableForSegment[c]);
        }
        // A channel with more segments than channel 0 would use numbers never read.
        if (!same)
            return false;
    } else {
        for (int c = 0; c < channels; ++c)
            for (int k = c == 0 ? 1 : 0; k < s.segmentCount[c]; ++k)
                if (!readTable(c, k))
                    return false;
    }
    if (count > maxTables) {
        report("ERROR: Too many tables for this frame!\n");
        return false;
    }
    tableCount = count;
    return !reader.exhausted();
}

bool DstDecoder::init(int channels, int multiple)
{
    if (channels < 1 || channels > DstMaxChannels || multiple < 1 || multiple > 256)
        return false;
    m_channels = channels;
    m_bytesPerChannel = std::size_t(multiple) * 588 / 8;
    m_bitsPerChannel = m_bytesPerChannel * 8;
    const int tables = 2 * channels;
    m_coefficients.assign(std::size_t(tables), {});
    m_order.assign(std::size_t(tables), 1);
    m_byteShares.assign(std::size_t(tables), std::vector<std::uint16_t>(16 * 256 * 8));
    m_partialShares.assign(std::size_t(tables), {});
    m_pastBytes.assign((16 + m_bytesPerChannel) * std::size_t(channels), 0);
    m_tables.assign(std::size_t(tables), {});
    m_tableLength.assign(std::size_t(tables), 1);
    // One entry more: the decoder looks up the filter of the bit after the current one.
    m_filterMap.assign(m_bitsPerChannel * std::size_t(channels) + 1, 0);
    m_tableMap.assign(m_bitsPerChannel * std::size_t(channels), 0);
    m_codeBits.reserve(MaxFrameBytes * 8);
    return true;
}

void DstDecoder::free()
{
    *this = DstDecoder();
}

bool DstDecoder::m_readHeader(DstBitReader& reader)
{
    const int maxTables = 2 * m_channels;
    const int frameBytes = int(m_bytesPerChannel);
    int sameForAll = 0;
    const bool sharedSegmentation = reader.bit();
    if (!readSegmentation(reader, m_channels, frameBytes, MaxFilterSegments, MinFilterSegmentBits, m_filterSegments,
                          sameForAll))
        return false;
    if (sharedSegmentation) {
        m_tableSegments = m_filterSegments;
        for (int c = 0; c < m_channels; ++c) {
            if (m_tableSegments.segmentCount[c] > MaxTableSegments) {
                report("ERROR: Too many segments!\n");
                return false;
            }
            for (int k = 0; k + 1 < m_tableSegments.segmentCount[c]; ++k)
                if (m_tableSegments.resolution * m_tableSegments.segmentLength[c][k] * 8 < MinTableSegmentBits) {
                    report("ERROR: Invalid segment length!\n");
                    return false;
                }
        }
    } else if (!readSegmentation(reader, m_channels, frameBytes, MaxTableSegments, MinTableSegmentBits,
                                 m_tableSegments, sameForAll)) {
        return false;
    }

    const bool sharedMapping = reader.bit();
    if (!readTableMapping(reader, m_channels, maxTables, m_filterSegments, m_filterCount, sameForAll))
        return false;
    if (sharedMapping) {
        for (int c = 0; c < m_channels; ++c) {
            if (m_tableSegments.segmentCount[c] != m_filterSegments.segmentCount[c]) {
                report("ERROR: Not same number of segments for filters and Ptables!\n");
                return false;
            }
            std::copy_n(m_filterSegments.tableForSegment[c], DstMaxSegments, m_tableSegments.tableForSegment[c]);
        }
        m_tableCount = m_filterCount;
        if (m_tableCount > maxTables) {
            report("ERROR: Too many tables for this frame!\n");
            return false;
        }
    } else if (!readTableMapping(reader, m_channels, maxTables, m_tableSegments, m_tableCount, sameForAll)) {
        return false;
    }

    for (int c = 0; c < m_channels; ++c)
        m_halfProbability[std::size_t(c)] = int(reader.bit());
    return m_readFilters(reader) && m_readProbabilityTables(reader);
}

bool DstDecoder::m_readFilters(DstBitReader& reader)
{
    for (int f = 0; f < m_filterCount; ++f) {
        auto& c = m_coefficients[std::size_t(f)];
        c.fill(0);
        const int order = int(reader.bits(7)) + 1;
        m_order[std::size_t(f)] = order;
        int first = 0;
        if (reader.bit()) {
            const int method = int(reader.bits(2));
            if (method > 2 || FilterPrediction.order[method] >= order) {
                report("ERROR: Invalid coefficient coding method!\n");
                return false;
            }
            first = FilterPrediction.order[method];
            for (int i = 0; i < first; ++i)
                c[std::size_t(i)] = std::int16_t(reader.signedBits(9));
            const int m = int(reader.bits(3));
            for (int i = first; i < order; ++i) {
                int x = 0;
                for (int j = 0; j < first; ++j)
                    x += FilterPrediction.coefficient[method][j] * c[std::size_t(i - j - 1)];
                const std::int32_t r = riceValue(reader, m);
                const std::int64_t value = r == INT32_MIN ? INT32_MIN : addPrediction(r, x);
                if (value < -256 || value > 255) {
                    report("ERROR: filter coefficient out of range!\n");
                    return false;
                }
                c[std::size_t(i)] = std::int16_t(value);
            }
        } else {
            for (int i = 0; i < order; ++i)
                c[std::size_t(i)] = std::int16_t(reader.signedBits(9));
        }
        // The prediction of a bit is the sum of its coefficients over the 128 bits before it,
        // each added where that bit is set and subtracted where it is clear; the sum is cut to
        // 16 bits, so it is kept modulo 2^16 throughout. Bit t of a history byte (bit 0 the
        // newest) that ends j bytes before the current byte, predicting the bit at position r
        // of the current byte, meets coefficient 8j + r + t (none past 127).
        auto coefficient = [&c](int i) { return i < 128 ? int(c[std::size_t(i)]) : 0; };
        std::uint16_t* shares = m_byteShares[std::size_t(f)].data();
        const int usedBytes = (order + 7) / 8;
        for (int j = 0; j < usedBytes; ++j)
            for (int r = 0; r < 8; ++r) {
                std::uint16_t* column = shares + std::size_t(j) * 256 * 8 + std::size_t(r);
                int allClear = 0;
                for (int t = 0; t < 8; ++t)
                    allClear -= coefficient(8 * j + r + t);
                column[0] = std::uint16_t(allClear);
                for (unsigned v = 1; v < 256; ++v) {
                    const int lowest = __builtin_ctz(v);
                    column[std::size_t(v) * 8] =
                        std::uint16_t(column[std::size_t(v & (v - 1)) * 8] + 2 * coefficient(8 * j + r + lowest));
                }
            }
        auto& partial = m_partialShares[std::size_t(f)];
        for (int r = 0; r < 8; ++r)
            for (unsigned v = 0; v < (1u << r); ++v) {
                int sum = 0;
                for (int t = 0; t < r; ++t)
                    sum += (v >> t & 1) ? coefficient(t) : -coefficient(t);
                partial[(1u << r) - 1 + v] = std::uint16_t(sum);
            }
    }
    return !reader.exhausted();
}

bool DstDecoder::m_readProbabilityTables(DstBitReader& reader)
{
    for (int t = 0; t < m_tableCount; ++t) {
        auto& p = m_tables[std::size_t(t)];
        const int length = int(reader.bits(6)) + 1;
        m_tableLength[std::size_t(t)] = length;
        if (length == 1) {
            p[0] = 128;
            continue;
        }
        if (reader.bit()) {
            const int method = int(reader.bits(2));
            if (method > 2 || TablePrediction.order[method] >= length) {
                report("ERROR: Invalid Ptable coding method!\n");
                return false;
            }
            const int first = TablePrediction.order[method];
            for (int i = 0; i < first; ++i)
                p[std::size_t(i)] = std::uint8_t(reader.bits(7) + 1);
            const int m = int(reader.bits(3));
            for (int i = first; i < length; ++i) {
                int x = 0;
                for (int j = 0; j < first; ++j)
                    x += TablePrediction.coefficient[method][j] * p[std::size_t(i - j - 1)];
                const std::int32_t r = riceValue(reader, m);
                const std::int64_t value = r == INT32_MIN ? INT32_MIN : addPrediction(r, x);
                if (value < 1 || value > 128) {
                    report("ERROR: Ptable entry out of range!\n");
                    return false;
                }
                p[std::size_t(i)] = std::uint8_t(value);
            }
        } else {
            for (int i = 0; i < length; ++i)
                p[std::size_t(i)] = std::uint8_t(reader.bits(7) + 1);
        }
    }
    static_assert(MaxTableLength == 64);
    return !reader.exhausted();
}

void DstDecoder::m_buildMaps()
{
    auto fill = [&](const DstSegmentation& s, PlayBuffer<std::uint8_t>& map) {
        for (int c = 0; c < m_channels; ++c) {
            std::uint8_t* row = map.data() + std::size_t(c) * m_bitsPerChannel;
            std::size_t start = 0;
            for (int k = 0; k < s.segmentCount[c]; ++k) {
                const bool last = k + 1 == s.segmentCount[c];
                const std::size_t length = last ? m_bitsPerChannel : std::size_t(s.resolution) * std::size_t(s.segmentLength[c][k]) * 8;
                const std::size_t end = std::min(m_bitsPerChannel, start + length);
                std::fill(row + start, row + end, std::uint8_t(s.tableForSegment[c][k]));
                start = end;
            }
        }
    };
    fill(m_filterSegments, m_filterMap);
    fill(m_tableSegments, m_tableMap);
}

bool DstDecoder::m_decodeArithmetic(DstBitReader& reader, std::uint8_t* output, int frameNumber)
{
    const std::size_t codeLength = reader.length() - std::min(reader.position(), reader.length());
    if (codeLength == 0 || reader.bit() != 0) {
        std::fprintf(stderr, "ERROR: Illegal arithmetic code in frame %d!\n", frameNumber);
        return false;
    }
    // The code, packed again from its first bit, with zero bytes after it: the decoder takes
    // the bits of each renormalisation in one read, and every bit past the code reads 0.
    const std::size_t codeBytes = (codeLength + 7) / 8;
    m_codeBits.assign(codeBytes + 16, 0);
    {
        // The code runs from the bit just read to the end of the frame: shift it into place a
        // byte at a time. Its first bit is the 0 just checked.
        const std::uint8_t* frame = reader.data();
        const std::size_t frameBytes = (reader.length() + 7) / 8;
        const std::size_t start = reader.position() - 1;
        const std::size_t from = start >> 3;
        const unsigned shift = unsigned(start & 7);
        for (std::size_t i = 0; i < codeBytes; ++i) {
            const unsigned high = frame[from + i];
            const unsigned low = from + i + 1 < frameBytes ? frame[from + i + 1] : 0u;
            m_codeBits[i] = std::uint8_t((high << shift | low >> (8 - shift)) & 0xFF);
        }
    }
    // The loop below keeps everything it reads in locals: the output bytes are written
    // through a byte pointer, which would otherwise make every member reload per bit.
    const std::uint8_t* code = m_codeBits.data();
    const std::size_t zeroFrom = codeBytes * 8;
    // `count` (0 to 12) code bits from bit `at`.
    auto peek = [code, zeroFrom](std::size_t at, int count) -> std::uint32_t {
        at = std::min(at, zeroFrom);
        std::uint64_t word;
        std::memcpy(&word, code + (at >> 3), sizeof word);
        word = __builtin_bswap64(word) << (at & 7);
        return std::uint32_t((word >> 1) >> (63 - count));
    };
    std::size_t next = 13;
    std::uint32_t range = 4095;
    std::uint32_t value = peek(1, 12);
    auto decode = [&](std::uint32_t p) -> std::uint32_t {
        const std::uint32_t ap = ((range >> 8) | ((range >> 7) & 1)) * p;
        const std::uint32_t h = range - ap;
        const bool one = value < h;
        value = one ? value : value - h;
        range = one ? h : ap;
        // Renormalise to at least 2048 in one step (range stays at 8 or more: p >= 1).
        const int shift = __builtin_clz(range) - 20;
        range <<= shift;
        value = value << shift | peek(next, shift);
        next += std::size_t(shift);
        return one ? 1u : 0u;
    };
    // The code opens with one symbol of its own, coded with a probability taken from the
    // first coefficient; it carries no audio.
    decode(std::uint32_t(openingProbability(m_coefficients[0][0])));

    const std::size_t channels = std::size_t(m_channels);
    const std::size_t bitsPerChannel = m_bitsPerChannel;
    const std::uint16_t* shares[2 * DstMaxChannels];
    const std::uint16_t* partialShares[2 * DstMaxChannels];
    const std::uint8_t* table[2 * DstMaxChannels];
    int lastIndex[2 * DstMaxChannels];
    // Whole history bytes a filter reaches (the shares of older ones are all 0).
    int usedBytes[2 * DstMaxChannels];
    // What setting the newest history bit adds, for each position of the bit to predict
    // (twice the coefficient it meets, which counted negative while the bit was clear).
    std::uint16_t setTwice[2 * DstMaxChannels][8];
    std::size_t halfEnd[DstMaxChannels];
    const std::uint8_t* filterMap[DstMaxChannels];
    const std::uint8_t* tableMap[DstMaxChannels];
    for (std::size_t i = 0; i < m_byteShares.size(); ++i) {
        shares[i] = m_byteShares[i].data();
        partialShares[i] = m_partialShares[i].data();
        table[i] = m_tables[i].data();
        lastIndex[i] = m_tableLength[i] - 1;
        usedBytes[i] = (m_order[i] + 7) / 8;
        for (std::size_t r = 0; r < 8; ++r)
            setTwice[i][r] = std::uint16_t(2 * m_coefficients[i][r]);
    }
    // Per channel: the whole bytes' shares for each position in the current byte, the filter
    // of the current byte, and the next bit's prediction as if the bit being decoded were clear
    // with what that bit adds when set. The lookups for a bit are made while the bit before it
    // is decoded; only an addition waits for it.
    struct Shares {
        std::uint16_t v[8];
    };
    Shares current[DstMaxChannels];
    std::size_t filter[DstMaxChannels];
    std::uint16_t pending[DstMaxChannels];
    std::uint16_t pendingAdd[DstMaxChannels];
    std::uint8_t* past[DstMaxChannels];
    // The whole bytes' shares for byte `m` of a channel with filter f, its newest byte (the one
    // ending just before it) taken as `newest`.
    auto byteShares = [&](std::size_t f, const std::uint8_t* pastOfChannel, std::size_t m, unsigned newest) {
        Shares sum;
        const std::uint16_t* first = shares[f] + std::size_t(newest) * 8;
#if defined(__SSE2__)
        // The eight positions are one 128-bit row.
        __m128i total = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        for (int j = 1; j < usedBytes[f]; ++j) {
            const std::uint16_t* share = shares[f] + (std::size_t(j) * 256 + pastOfChannel[16 + m - 1 - std::size_t(j)]) * 8;
            total = _mm_add_epi16(total, _mm_loadu_si128(reinterpret_cast<const __m128i*>(share)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum.v), total);
#else
        for (int r = 0; r < 8; ++r)
            sum.v[r] = first[r];
        for (int j = 1; j < usedBytes[f]; ++j) {
            const std::uint16_t* share = shares[f] + (std::size_t(j) * 256 + pastOfChannel[16 + m - 1 - std::size_t(j)]) * 8;
            for (int r = 0; r < 8; ++r)
                sum.v[r] = std::uint16_t(sum.v[r] + share[r]);
        }
#endif
        return sum;
    };
    for (std::size_t ch = 0; ch < channels; ++ch) {
        filterMap[ch] = m_filterMap.data() + ch * bitsPerChannel;
        tableMap[ch] = m_tableMap.data() + ch * bitsPerChannel;
        // The half-probability start lasts as long as the order of the channel's first filter
        // (the first segment is longer than any filter).
        halfEnd[ch] = m_halfProbability[ch] ? std::size_t(m_order[filterMap[ch][0]]) : 0;
        // Every frame starts from the alternating history (0xAA bytes, the newest bit clear).
        past[ch] = m_pastBytes.data() + ch * (16 + m_bytesPerChannel);
        std::fill(past[ch], past[ch] + 16, std::uint8_t(0xAA));
        filter[ch] = filterMap[ch][0];
        current[ch] = byteShares(filter[ch], past[ch], 0, 0xAA);
        pending[ch] = current[ch].v[0];
        pendingAdd[ch] = 0;
    }
    for (std::size_t byte = 0; byte < bitsPerChannel / 8; ++byte) {
        std::uint32_t bits[DstMaxChannels] = {};
        for (std::size_t r = 0; r < 8; ++r) {
            const std::size_t n = byte * 8 + r;
            for (std::size_t ch = 0; ch < channels; ++ch) {
                const std::int16_t x = std::int16_t(std::uint16_t(pending[ch] + pendingAdd[ch]));
                std::uint32_t p = 128;
                if (n >= halfEnd[ch]) {
                    const std::size_t t = tableMap[ch][n];
                    p = table[t][std::min(std::abs(int(x)) >> 3, lastIndex[t])];
                }
                std::size_t f = filter[ch];
                Shares following;
                if (r < 7) {
                    pending[ch] = std::uint16_t(current[ch].v[r + 1] + partialShares[f][(2u << r) - 1 + (bits[ch] << 1)]);
                } else {
                    // The next byte may have another filter; this byte becomes its newest.
                    f = filterMap[ch][n + 1];
                    following = byteShares(f, past[ch], byte + 1, (bits[ch] << 1) & 0xFF);
                    pending[ch] = following.v[0];
                }
                const std::uint32_t bit = decode(p) ^ (x < 0 ? 1u : 0u);
                pendingAdd[ch] = bit ? setTwice[f][0] : 0;
                bits[ch] = bits[ch] << 1 | bit;
                if (r == 7) {
                    if (bit)
                        for (int k = 0; k < 8; ++k)
                            following.v[k] = std::uint16_t(following.v[k] + setTwice[f][k]);
                    current[ch] = following;
                    filter[ch] = f;
                    past[ch][16 + byte] = std::uint8_t(bits[ch]);
                }
            }
        }
        for (std::size_t ch = 0; ch < channels; ++ch)
            output[byte * channels + ch] = std::uint8_t(bits[ch]);
    }
    if (next + 7 < codeLength) {
        report("ERROR: Arithmetic decoding error!\n");
        return false;
    }
    return true;
}

int DstDecoder::decodeFrame(const std::uint8_t* frame, std::size_t length, std::uint8_t* output, int frameNumber)
{
    const std::size_t outputSize = frameOutputSize();
    if (m_channels == 0)
        return 1;
    std::memset(output, 0, outputSize);
    length = std::min(length, MaxFrameBytes);
    DstBitReader reader(frame, length);
    bool good;
    if (reader.bit() == 0) {
        // Plain DSD: six stuffing bits, then the frame's bytes from the second byte on.
        if (reader.bits(6) != 0)
            std::fprintf(stderr, "ERROR: Illegal stuffing pattern in frame %d!\n", frameNumber);
        good = length >= 1 + outputSize;
        if (good)
            std::memcpy(output, frame + 1, outputSize);
    } else {
        good = m_readHeader(reader);
        if (good) {
            m_buildMaps();
            good = m_decodeArithmetic(reader, output, frameNumber);
        }
    }
    if (!good) {
        std::memset(output, DsdIdleByte, outputSize);
        return 1;
    }
    return 0;
}

}  // namespace Corvelane::Audio
