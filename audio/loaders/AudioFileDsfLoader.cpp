// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileDsfLoader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

#include "audio/source/LocationText.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Audio {

namespace {

// A block holds 4096 bytes in every file seen; anything beyond this is damage.
constexpr std::uint32_t MaxBlockSize = 1 << 20;
constexpr std::uint32_t MaxChannels = 6;
constexpr std::uint64_t MaxFormatChunk = 1 << 20;

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t le64(const std::uint8_t* p)
{
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

std::uint64_t maskForChannelType(std::uint32_t type, std::uint32_t channels)
{
    switch (type) {
    case 1: case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0xF;
    case 6: return 0x37;
    case 7: return 0x3F;
    default: return channels >= 64 ? ~0ull : (1ull << channels) - 1;
    }
}

// Sixteen bytes side by side, in the processor's vector registers where it has them.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Every byte with its bits in reverse order.
Bytes16 reversedBits(Bytes16 x)
{
    x = (x >> 1 & 0x55) | (x & 0x55) << 1;
    x = (x >> 2 & 0x33) | (x & 0x33) << 2;
    return x >> 4 | x << 4;
}

// One or two channels' runs of `count` bytes into `to`, interleaved, every byte reversed when
// `reverse` is set: sixteen bytes of a channel at a time, reversed and interleaved in vector
// registers instead of a lookup and a store a byte. The bytes that are left take the table.
void interleaveRuns(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* to, std::size_t count,
                    bool reverse, const std::array<std::uint8_t, 256>& table)
{
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        Bytes16 l, r;
        std::memcpy(&l, left + k, 16);
        if (reverse)
            l = reversedBits(l);
        if (!right) {
            std::memcpy(to + k, &l, 16);
            continue;
        }
        std::memcpy(&r, right + k, 16);
        if (reverse)
            r = reversedBits(r);
        // The two-vector shuffle both compilers know (g++ 12 and the fuzzers' clang).
        const Bytes16 low = __builtin_shufflevector(l, r, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const Bytes16 high =
            __builtin_shufflevector(l, r, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        std::memcpy(to + 2 * k, &low, 16);
        std::memcpy(to + 2 * k + 16, &high, 16);
    }
    for (; k < count; ++k) {
        if (!right) {
            to[k] = reverse ? table[left[k]] : left[k];
        } else {
            to[2 * k] = reverse ? table[left[k]] : left[k];
            to[2 * k + 1] = reverse ? table[right[k]] : right[k];
        }
    }
}

}  // namespace

bool isDsfExtension(const std::string& location)
{
    return Util::fileExtension(location) == "dsf";
}

bool isDsfMimeType(const std::string& mimeType)
{
    return mimeType == "audio/x-dsf";
}

AudioFileDsfLoader::~AudioFileDsfLoader()
{
    if (needsRelease)
        close();
}

void AudioFileDsfLoader::close()
{
    // The loading task reads through the reader: it stops first.
    AudioFileLoader::close();
    m_reader.reset();
}

void AudioFileDsfLoader::interruptRead()
{
    if (m_reader)
        m_reader->interrupt();
}

bool AudioFileDsfLoader::open(const std::string& location)
{
    // A web address is logged without its query, which may carry a token.
    const std::string path = shownLocation(location);
    try {
        m_reader = openByteReader(location, postData);
    } catch (const std::exception& error) {
        logMessage(std::string("AudioFileDsfLoader cannot open file: ") + error.what() + " " + path, 3);
        return false;
    } catch (...) {
        logMessage("AudioFileDsfLoader error opening file: " + path, 3);
        return false;
    }
    auto refuse = [&](const std::string& message) {
        logMessage(message, 3);
        m_reader.reset();
        return false;
    };
    std::uint8_t h[80];
    if (!m_reader->readFully(h, sizeof h))
        return refuse("AudioFileDsfLoader error reading file header :" + path);
    const std::uint64_t formatSize = le64(h + 32);
    const std::uint32_t channelType = le32(h + 48);
    const std::uint32_t channelCount = le32(h + 52);
    const std::uint32_t frequency = le32(h + 56);
    const std::uint32_t bits = le32(h + 60);
    const std::uint64_t samples = le64(h + 64);
    const std::uint32_t block = le32(h + 72);
    const bool valid = std::memcmp(h, "DSD ", 4) == 0 && le64(h + 4) == 28 && std::memcmp(h + 28, "fmt ", 4) == 0 &&
                       formatSize >= 52 && formatSize <= MaxFormatChunk && le32(h + 44) == 0 && channelType != 0 &&
                       channelCount != 0 && channelCount <= MaxChannels && frequency >= 2822400 && bits == 1 &&
                       block != 0 && block <= MaxBlockSize;
    if (!valid)
        return refuse("AudioFileDsfLoader error reading file header :" + path);
    if (frequency % 44100 != 0)
        return refuse("AudioFileDsfLoader error reading file header, incorrect sample rate :" + std::to_string(frequency) +
                      " for file " + path);
    if (formatSize > 52 && m_reader->seek(std::int64_t(formatSize - 52), ByteReader::Whence::current) != 0)
        return refuse("AudioFileDsfLoader error reading audio chunk header :" + path);
    std::uint8_t d[12];
    if (!m_reader->readFully(d, sizeof d) || std::memcmp(d, "data", 4) != 0)
        return refuse("AudioFileDsfLoader error reading audio chunk header :" + path);
    m_dataOffset = m_reader->tell();
    // The chunk size counts its own 12-byte header; the file's length bounds what it claims.
    const std::uint64_t chunk = le64(d + 4);
    std::uint64_t dataBytes = chunk >= 12 ? chunk - 12 : 0;
    const std::int64_t fileLength = m_reader->length();
    if (fileLength != INT64_MAX && fileLength >= m_dataOffset)
        dataBytes = std::min<std::uint64_t>(dataBytes, std::uint64_t(fileLength - m_dataOffset));
    // The data is laid out in groups of one block per channel: a short chunk or file holds
    // the last channel's bytes of its last group only past the other channels' blocks.
    const std::uint64_t group = std::uint64_t(block) * channelCount;
    const std::uint64_t rest = dataBytes % group;
    const std::uint64_t present = dataBytes / group * block +
                                  std::min<std::uint64_t>(block, rest > group - block ? rest - (group - block) : 0);
    std::uint64_t count = samples;
    if (count / 8 > present)
        count = present * 8;

    bitsPerSample = 1;
    decimationFactor = 1;
    m_blockSize = block;
    sourceSampleRate = sampleRate = frequency;
    bitRate = std::uint32_t(std::uint64_t(channelCount) * frequency / 1000);
    m_sampleCount = count;
    channels = channelCount;
    channelMask = maskForChannelType(channelType, channelCount);
    totalFrames = std::int64_t(count);
    m_group.assign(std::size_t(block) * channelCount, 0);
    m_groupStart = -1;
    m_groupValid = m_groupAt = 0;
    return true;
}

AudioFileDsfLoader::GroupRead AudioFileDsfLoader::m_readGroup(std::int64_t groupStart)
{
    const std::size_t want = m_group.size();
    std::size_t got = 0;
    while (got < want) {
        const std::int64_t n = m_reader->read(m_group.data() + got, want - got);
        // A failed read (a network transfer that broke off) is no end of the file: the part
        // of the group that came is not delivered as if the rest were silence.
        if (n < 0)
            return GroupRead::failed;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    if (got == 0)
        return GroupRead::end;
    // A short last group keeps zeros where the file ends.
    std::fill(m_group.begin() + std::ptrdiff_t(got), m_group.end(), 0);
    const std::int64_t end = std::int64_t(m_sampleCount / 8);
    const std::int64_t b = m_blockSize;
    const std::int64_t length = std::min<std::int64_t>(b, end - groupStart);
    m_groupStart = groupStart;
    m_groupValid = std::max<std::int64_t>(length, 0);
    m_groupAt = 0;
    if (channels == 2 && length > 0 && length < b) {
        // Some writers put the two last partial blocks one after the other instead of padding
        // each to the block size: put the second channel's bytes back in its own block.
        std::uint8_t* left = m_group.data();
        std::uint8_t* right = m_group.data() + b;
        auto zero = [](const std::uint8_t* p, std::int64_t n) { return std::all_of(p, p + n, [](std::uint8_t v) { return v == 0; }); };
        if (length <= b / 2) {
            if (zero(right, length)) {
                std::memcpy(right, left + length, std::size_t(length));
                std::memset(left + length, 0, std::size_t(b - length));
            }
        } else if (zero(right + (2 * length - b), b - length)) {
            std::memmove(right + (b - length), right, std::size_t(length));
            std::memcpy(right, left + length, std::size_t(b - length));
            std::memset(left + length, 0, std::size_t(b - length));
        }
    }
    return GroupRead::ok;
}

std::int64_t AudioFileDsfLoader::seekRawDsd(std::int64_t position)
{
    if (!m_reader || position < 0 || std::uint64_t(position) >= m_sampleCount / 8)
        return -1;
    const std::int64_t b = m_blockSize;
    const std::int64_t groupStart = position - position % b;
    if (m_reader->seek(m_dataOffset + groupStart * std::int64_t(channels), ByteReader::Whence::start) != 0)
        return -1;
    if (m_readGroup(groupStart) != GroupRead::ok)
        return -1;
    m_groupAt = std::min(position - groupStart, m_groupValid);
    return position;
}

std::int64_t AudioFileDsfLoader::readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder)
{
    if (!dst)
        return 0;
    if (!m_reader)
        return -1;
    const auto& reverse = dsdBitReversal();
    const std::uint32_t ch = channels;
    const std::int64_t b = m_blockSize;
    std::int64_t delivered = 0;
    while (delivered < bytes) {
        if (m_groupAt < m_groupValid) {
            const std::int64_t take = std::min(bytes - delivered, m_groupValid - m_groupAt);
            const std::uint8_t* first = m_group.data() + std::size_t(m_groupAt);
            if (ch <= 2) {
                // DSF keeps the oldest bit low: bit order 0 reverses every byte.
                interleaveRuns(first, ch == 2 ? first + std::size_t(b) : nullptr, dst + std::size_t(delivered) * ch,
                               std::size_t(take), bitOrder != 1, reverse);
                m_groupAt += take;
                delivered += take;
                continue;
            }
            for (std::uint32_t c = 0; c < ch; ++c) {
                const std::uint8_t* from = m_group.data() + std::size_t(c) * std::size_t(b) + std::size_t(m_groupAt);
                std::uint8_t* to = dst + std::size_t(delivered) * ch + c;
                if (bitOrder == 1)
                    for (std::int64_t k = 0; k < take; ++k)
                        to[std::size_t(k) * ch] = from[k];
                else
                    for (std::int64_t k = 0; k < take; ++k)
                        to[std::size_t(k) * ch] = reverse[from[k]];
            }
            m_groupAt += take;
            delivered += take;
            continue;
        }
        if (abortRequested.load())
            break;
        const std::int64_t next = m_groupStart < 0 ? 0 : m_groupStart + b;
        if (next >= std::int64_t(m_sampleCount / 8))
            break;
        const GroupRead read = m_readGroup(next);
        if (read == GroupRead::failed)
            return delivered > 0 ? delivered : -1;
        if (read == GroupRead::end)
            break;
    }
    return delivered;
}

}  // namespace Corvelane::Audio
