// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileDSDIFFLoader.h"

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

// DST frames are defined for at most six channels; plain data is bounded by the sources'
// common channel limit, checked again when the source is fitted to its device.
constexpr std::uint32_t MaxDstChannels = 6;
constexpr std::uint32_t MaxPlainChannels = 64;
// Bounds the memory taken for an artist or title, whose length comes from the file.
constexpr std::uint64_t MaxTextBytes = 4096;

// Reads a big-endian number of up to eight bytes: 00 00 01 00 gives 256.
std::uint64_t be(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Compares four bytes, so shorter names are written with their trailing spaces, as in "FS  ".
bool is(const std::uint8_t* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// The speaker mask bit for a channel ID. An ID not listed takes the bit of its own position, so
// the fourth channel gets 0x8; from position 64 on it gets none, as the shift would be undefined.
std::uint64_t speakerBit(const std::uint8_t* id, std::uint32_t index)
{
    if (is(id, "SLFT") || is(id, "MLFT"))
        return 0x1;
    if (is(id, "SRGT") || is(id, "MRGT"))
        return 0x2;
    if (is(id, "C   "))
        return 0x4;
    if (is(id, "LFE "))
        return 0x8;
    if (is(id, "LS  "))
        return 0x10;
    if (is(id, "RS  "))
        return 0x20;
    return index < 64 ? 1ull << index : 0;
}

}  // namespace

bool isDsdiffExtension(const std::string& location)
{
    const std::string ext = Util::fileExtension(location);
    return ext == "dff" || ext == "dsdiff";
}

bool isDsdiffMimeType(const std::string& mimeType)
{
    return mimeType == "audio/x-dff";
}

AudioFileDSDIFFLoader::~AudioFileDSDIFFLoader()
{
    if (needsRelease)
        close();
}

void AudioFileDSDIFFLoader::close()
{
    // The loading task reads through the reader: it stops first.
    AudioFileLoader::close();
    // The decoder was set up for this file's rate and channel count; m_decodeNextFrame makes
    // another when it next needs one.
    m_decoder.reset();
    m_frameBuffer.clear();
    m_frameRemaining = 0;
    m_reader.reset();
}

void AudioFileDSDIFFLoader::interruptRead()
{
    if (m_reader)
        m_reader->interrupt();
}

// Walks the property chunks from the reader's position, which m_parse leaves just after the "SND "
// type, up to `end`. Their order is free and unknown ones are skipped, but rate, channels and
// compression must have been found by the end.
bool AudioFileDSDIFFLoader::m_readProperties(std::int64_t end, const std::string& path)
{
    std::int64_t pos = m_reader->tell();
    while (pos + 12 <= end) {
        std::uint8_t h[12];
        if (m_reader->seek(pos, ByteReader::Whence::start) != 0 || !m_reader->readFully(h, 12))
            return false;
        const std::uint64_t size = be(h + 4, 8);
        const std::int64_t content = pos + 12;
        // A property may not reach past its chunk.
        if (size > std::uint64_t(end - content))
            return false;
        if (is(h, "FS  ")) {
            std::uint8_t v[4];
            if (size != 4 || !m_reader->readFully(v, 4))
                return false;
            m_rate = std::uint32_t(be(v, 4));
        } else if (is(h, "CHNL")) {
            std::uint8_t v[2];
            if (size < 2 || !m_reader->readFully(v, 2))
                return false;
            const std::uint32_t count = std::uint32_t(be(v, 2));
            // A count of zero is refused here because m_parse and the read methods divide by it.
            // Two channels need at least 2 + 4 · 2 = 10 bytes.
            if (count == 0 || size < 2 + 4ull * count)
                return false;
            std::uint64_t mask = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint8_t id[4];
                if (!m_reader->readFully(id, 4))
                    return false;
                mask |= speakerBit(id, i);
            }
            m_channelCount = count;
            channelMask = mask;
        } else if (is(h, "CMPR")) {
            std::uint8_t type[4];
            // Four bytes of type and one for the length of the name that follows, hence at least
            // five.
            if (size < 5 || !m_reader->readFully(type, 4))
                return false;
            if (is(type, "DSD ")) {
                m_isDst = false;
            } else if (is(type, "DST ")) {
                m_isDst = true;
            } else {
                std::uint8_t length = 0;
                std::string name;
                if (m_reader->readFully(&length, 1)) {
                    // The name's stated length is held to what the chunk has left.
                    name.resize(std::min<std::uint64_t>(length, size - 5));
                    if (!m_reader->readFully(name.data(), name.size()))
                        name.clear();
                }
                logMessage("DSDIFF: Unknown compression type: " + name + " for file " + path, 3);
                return false;
            }
            m_haveCompression = true;
        }
        // Chunks are padded to an even length: one of 5 bytes is followed by the next 6 bytes
        // after its content began.
        pos = content + std::int64_t(size) + std::int64_t(size & 1);
    }
    return m_rate != 0 && m_channelCount != 0 && m_haveCompression;
}

// Walks the top-level chunks and collects where the sound lies and how long it is. Version,
// properties and sound must all be found; on success the reader stands at the first byte of sound
// data.
bool AudioFileDSDIFFLoader::m_parse(const std::string& path)
{
    std::uint8_t h[16];
    if (!m_reader->readFully(h, 16) || !is(h, "FRM8") || !is(h + 12, "DSD "))
        return false;
    m_formSize = be(h + 4, 8);
    // Chunks end where the form says, and never past the file.
    std::int64_t formEnd = std::int64_t(std::min<std::uint64_t>(m_formSize, INT64_MAX - 12) + 12);
    const std::int64_t fileLength = m_reader->length();
    // A length of INT64_MAX sets no limit; the form's own size then stands alone.
    if (fileLength != INT64_MAX)
        formEnd = std::min(formEnd, fileLength);
    bool haveVersion = false, haveProperties = false, haveSound = false;
    std::int64_t pos = 16;
    while (pos + 12 <= formEnd) {
        std::uint8_t c[12];
        if (m_reader->seek(pos, ByteReader::Whence::start) != 0 || !m_reader->readFully(c, 12))
            break;
        std::uint64_t size = be(c + 4, 8);
        const std::int64_t content = pos + 12;
        // What the form has left for this chunk. Sizes beyond it are either refused or cut down to
        // it, depending on the chunk.
        const std::uint64_t room = std::uint64_t(formEnd - content);
        if (is(c, "FVER")) {
            std::uint8_t v[4];
            if (size != 4 || !m_reader->readFully(v, 4))
                return false;
            m_formatVersion = std::uint32_t(be(v, 4));
            haveVersion = true;
        } else if (is(c, "PROP")) {
            std::uint8_t type[4];
            if (size < 4 || size > room || !m_reader->readFully(type, 4) || !is(type, "SND "))
                return false;
            if (!m_readProperties(content + std::int64_t(size), path))
                return false;
            haveProperties = true;
        } else if (is(c, "DSD ")) {
            // The sample count divides by the channel count: the properties come first.
            if (!haveProperties || m_isDst)
                return false;
            m_dataOffset = content;
            // Cut to whole groups of one byte per channel: 1001 bytes in two channels count as
            // 1000, which is 4000 one-bit samples per channel.
            m_dataSize = std::min(size, room) / m_channelCount * m_channelCount;
            m_sampleCount = m_dataSize / m_channelCount * 8;
            haveSound = true;
            // A network stream is left standing at the sound data, so chunks after it are not
            // read.
            if (m_reader->isNetworkStream())
                break;
        } else if (is(c, "DST ")) {
            // The frame information chunk comes first: its 12-byte header, a 4-byte frame count
            // and a 2-byte frame rate make the 18 bytes.
            std::uint8_t info[18];
            if (!haveProperties || !m_isDst || size < 18 || !m_reader->readFully(info, 18) || !is(info, "FRTE"))
                return false;
            m_dstFrameCount = std::uint32_t(be(info + 12, 4));
            m_dstFrameRate = std::uint16_t(be(info + 16, 2));
            // A rate of zero would divide by zero; it leaves haveSound unset instead.
            if (m_dstFrameRate != 0) {
                // Multiplied in 64 bits before dividing: 750 frames at 75 a second and 2,822,400
                // Hz give 28,224,000 samples.
                m_sampleCount = std::uint64_t(m_dstFrameCount) * m_rate / m_dstFrameRate;
                m_dstDataSize = std::min(size, room) - 18;
                m_dataOffset = content + 18;
                haveSound = true;
            }
            if (m_reader->isNetworkStream())
                break;
        } else if (is(c, "DSTI")) {
            // Entries of an 8-byte chunk offset and a 4-byte length; wrong ones are checked
            // when used.
            const std::uint64_t count = std::min(size, room) / 12;
            std::vector<FrameChunk> index;
            index.reserve(std::size_t(count));
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint8_t entry[12];
                if (!m_reader->readFully(entry, 12))
                    break;
                // Offsets are limited to what a signed position can hold; m_findFrame tests them
                // against the data range before seeking.
                index.push_back(FrameChunk{std::int64_t(std::min<std::uint64_t>(be(entry, 8), INT64_MAX)), be(entry + 8, 4)});
            }
            m_frameIndex = std::move(index);
            if (haveSound && m_reader->isNetworkStream())
                break;
        } else if (is(c, "DIIN")) {
            const std::int64_t end = content + std::int64_t(std::min(size, room));
            std::int64_t at = content;
            while (at + 12 <= end) {
                std::uint8_t s[16];
                if (m_reader->seek(at, ByteReader::Whence::start) != 0 || !m_reader->readFully(s, 12))
                    break;
                const std::uint64_t subSize = be(s + 4, 8);
                // A part that overruns its chunk ends the search for texts but not the parsing, as
                // artist and title are optional.
                if (subSize > std::uint64_t(end - at - 12))
                    break;
                if ((is(s, "DIAR") || is(s, "DITI")) && subSize >= 4 && m_reader->readFully(s + 12, 4)) {
                    // The smallest of the stated length, the bytes left in the part and the common
                    // limit. The part's first four bytes hold that length, so they are taken off
                    // its size.
                    const std::uint64_t length = std::min({be(s + 12, 4), subSize - 4, MaxTextBytes});
                    std::string text(length, '\0');
                    if (m_reader->readFully(text.data(), text.size()))
                        (is(s, "DIAR") ? m_artist : m_title) = text;
                }
                at += 12 + std::int64_t(subSize) + std::int64_t(subSize & 1);
            }
        }
        // A chunk that overruns the form is the last one read. Sound sizes were cut to `room`
        // above, so a file that ends early can still open.
        if (size > room)
            break;
        pos = content + std::int64_t(size) + std::int64_t(size & 1);
    }
    if (!haveVersion || !haveProperties || !haveSound)
        return false;
    // Later chunks have moved the reader off the sound data. A network stream stopped at the data
    // and needs no seek.
    if (!m_reader->isNetworkStream() && m_reader->seek(m_dataOffset, ByteReader::Whence::start) != 0)
        return false;
    return true;
}

bool AudioFileDSDIFFLoader::open(const std::string& location)
{
    // A web address is logged without its query, which may carry a token.
    const std::string path = shownLocation(location);
    try {
        m_reader = openByteReader(location, postData);
    } catch (const std::exception& error) {
        logMessage(std::string("AudioFileDSDIFFLoader error opening file: ") + error.what() + " " + path, 3);
        return false;
    } catch (...) {
        logMessage("AudioFileDSDIFFLoader cannot open file: " + path, 3);
        return false;
    }
    // Drops the reader on refusal, so that seekRawDsd and readRawDsd answer -1 afterwards.
    auto refuse = [&] {
        m_reader.reset();
        return false;
    };
    if (!m_parse(path))
        return refuse();
    // Frames are one-bit samples per channel, eight to a byte.
    totalFrames = std::int64_t(m_sampleCount);
    if (m_isDst) {
        if (m_dstDataSize == 0 || m_channelCount > MaxDstChannels || m_rate < 44100 || m_rate / 44100 > 256)
            return refuse();
        // Bytes in one decoded frame of 1/75 second, over all channels: 2,822,400 / 600 = 4704
        // bytes per channel, 9408 for two.
        m_frameSize = std::int64_t(m_rate / 600) * m_channelCount;
        m_currentFrame = 0;
        m_frameRemaining = 0;
    } else if (m_dataSize == 0 || m_channelCount > MaxPlainChannels) {
        return refuse();
    }
    // Only multiples of 44,100 Hz are taken; 3,072,000 Hz, for one, is refused.
    if (m_rate % 44100 != 0) {
        logMessage("DSDIFF: Unsupported sample rate: " + std::to_string(m_rate) + " for file " + path, 3);
        return refuse();
    }
    sourceSampleRate = sampleRate = m_rate;
    channels = m_channelCount;
    bitsPerSample = 1;
    decimationFactor = 1;
    bitRate = std::uint32_t(std::uint64_t(m_rate) * m_channelCount / 1000);
    m_position = 0;
    // Names from the file only fill gaps; a title or artists already set are kept.
    if (fileInfo) {
        if (!fileInfo->title && !m_title.empty())
            fileInfo->title = Tags::SortableName{m_title, {}};
        if (fileInfo->artists.empty() && !m_artist.empty())
            fileInfo->artists = {Tags::SortableName{m_artist, {}}};
    }
    return m_rate != 0 && m_channelCount != 0;
}

// `position` counts bytes per channel, eight samples each. Returns it on success and -1 otherwise;
// for plain data the very end is a valid position.
std::int64_t AudioFileDSDIFFLoader::seekRawDsd(std::int64_t position)
{
    if (!m_reader || position < 0 || std::uint64_t(position) > m_sampleCount / 8)
        return -1;
    if (m_isDst) {
        const std::int64_t perChannel = m_frameSize / m_channelCount;
        // With two channels and 9408-byte frames, position 10000 falls in frame 10000 / 4704 = 2.
        const std::int64_t frame = position / perChannel;
        if (frame >= std::int64_t(m_dstFrameCount) || !m_findFrame(std::uint32_t(frame)))
            return -1;
        m_currentFrame = std::uint32_t(frame);
        m_frameRemaining = 0;
        if (m_decodeNextFrame() != 0)
            return -1;
        // Set after decoding, which resets the count to a full frame. For position 10000 in two
        // channels, 20000 % 9408 = 1184 bytes are skipped and 8224 remain.
        m_frameRemaining = m_frameSize - (position * m_channelCount) % m_frameSize;
        return position;
    }
    if (m_reader->seek(m_dataOffset + position * std::int64_t(m_channelCount), ByteReader::Whence::start) != 0)
        return -1;
    m_position = position;
    return position;
}

// `bytes` and the result count bytes per channel, so `dst` must hold `bytes` times the channel
// count. Returns 0 at the end of the data and -1 without a reader or on a read error.
std::int64_t AudioFileDSDIFFLoader::readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder)
{
    if (!dst)
        return 0;
    if (!m_reader)
        return -1;
    if (m_isDst)
        return m_readDst(dst, bytes, bitOrder);
    const auto& reverse = dsdBitReversal();
    const std::int64_t left = std::int64_t(m_sampleCount / 8) - m_position;
    // Never negative: at or past the end of the data nothing is asked for.
    const std::int64_t want = std::max<std::int64_t>(0, std::min(bytes, left)) * m_channelCount;
    std::int64_t got = 0;
    // A read may return less than asked, so it is repeated until the request is met, the data ends
    // or an abort is requested.
    while (got < want && !abortRequested.load()) {
        const std::int64_t n = m_reader->read(dst + got, std::size_t(want - got));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    const std::int64_t perChannel = got / m_channelCount;
    if (bitOrder == 1)
        for (std::int64_t i = 0; i < perChannel * m_channelCount; ++i)
            dst[i] = reverse[dst[i]];
    m_position += perChannel;
    return perChannel;
}

// Puts the reader at frame `frame`'s chunk, indexing the frame chunks up to it when the file
// has no index that reaches it. An index entry is trusted only where it finds a "DSTF"
// header (at its offset, or 12 bytes before for an index that counts content offsets).
bool AudioFileDSDIFFLoader::m_findFrame(std::uint32_t frame)
{
    const std::int64_t dataEnd = m_dataOffset + std::int64_t(m_dstDataSize);
    // Tests for a frame header at `at`, checking the range first. It leaves the reader past the
    // ID, which is why a match is followed by another seek to the header.
    auto frameChunkAt = [&](std::int64_t at) {
        std::uint8_t id[4];
        return at >= m_dataOffset && at + 12 <= dataEnd && m_reader->seek(at, ByteReader::Whence::start) == 0 &&
               m_reader->readFully(id, 4) && is(id, "DSTF");
    };
    if (frame < m_frameIndex.size()) {
        for (std::int64_t at : {m_frameIndex[frame].offset, m_frameIndex[frame].offset - 12})
            if (frameChunkAt(at))
                return m_reader->seek(at, ByteReader::Whence::start) == 0;
        // A wrong index: every entry is found again by scanning.
        m_frameIndex.clear();
    }
    // Scanning resumes after the last indexed frame, so going forward does not read earlier
    // headers again.
    std::int64_t pos = m_dataOffset;
    if (!m_frameIndex.empty()) {
        const FrameChunk& last = m_frameIndex.back();
        pos = last.offset + 12 + std::int64_t(last.length + (last.length & 1));
    }
    while (m_frameIndex.size() <= frame && pos + 12 <= dataEnd) {
        std::uint8_t h[12];
        if (m_reader->seek(pos, ByteReader::Whence::start) != 0 || !m_reader->readFully(h, 12))
            return false;
        const std::uint64_t size = be(h + 4, 8);
        if (size > std::uint64_t(dataEnd - pos - 12))
            return false;
        // Only "DSTF" chunks take a frame number; others between them are stepped over.
        if (is(h, "DSTF"))
            m_frameIndex.push_back(FrameChunk{pos, size});
        pos += 12 + std::int64_t(size + (size & 1));
    }
    return frame < m_frameIndex.size() && m_reader->seek(m_frameIndex[frame].offset, ByteReader::Whence::start) == 0;
}

// Decodes the next frame chunk at the reader's position into the frame buffer: 0, the
// decoder's error, -1 for a short or oversized frame, -2 when no further chunk is there.
int AudioFileDSDIFFLoader::m_decodeNextFrame()
{
    // Made on first use and stored only once init has succeeded, so a failed attempt leaves
    // m_decoder empty.
    if (!m_decoder) {
        auto decoder = std::make_unique<DstDecoder>();
        if (!decoder->init(int(m_channelCount), int(m_rate / 44100)))
            return -1;
        m_frameBuffer.assign(decoder->frameOutputSize(), DsdIdleByte);
        m_decoder = std::move(decoder);
    }
    const std::int64_t dataEnd = m_dataOffset + std::int64_t(m_dstDataSize);
    for (;;) {
        const std::int64_t pos = m_reader->tell();
        std::uint8_t h[12];
        if (pos < 0 || pos + 12 > dataEnd || !m_reader->readFully(h, 12))
            return -2;
        const std::uint64_t size = be(h + 4, 8);
        if (size > std::uint64_t(dataEnd - pos - 12))
            return -1;
        // Worked out from the header, as a frame may be read only in part.
        const std::int64_t next = pos + 12 + std::int64_t(size + (size & 1));
        if (!is(h, "DSTF")) {
            if (m_reader->seek(next, ByteReader::Whence::start) != 0)
                return -1;
            continue;
        }
        // Only the first bytes of an overlong frame are decoded.
        const std::size_t keep = std::size_t(std::min<std::uint64_t>(size, DstDecoder::MaxFrameBytes));
        m_frameData.resize(keep);
        if (!m_reader->readFully(m_frameData.data(), keep))
            return -1;
        // Moves to the next chunk before decoding, so the reader is in step with m_currentFrame
        // even when the decoder reports an error.
        if (m_reader->seek(next, ByteReader::Whence::start) != 0)
            return -1;
        const int result = m_decoder->decodeFrame(m_frameData.data(), keep, m_frameBuffer.data(), int(m_currentFrame));
        ++m_currentFrame;
        m_frameRemaining = m_frameSize;
        return result;
    }
}

// Serves the request from the decoded frame, decoding another when it is used up, so requests need
// not match frame boundaries. The count left in the frame carries over to the next call.
std::int64_t AudioFileDSDIFFLoader::m_readDst(std::uint8_t* dst, std::int64_t bytes, int bitOrder)
{
    const auto& reverse = dsdBitReversal();
    const std::int64_t channels = m_channelCount;
    std::int64_t want = std::max<std::int64_t>(bytes, 0) * channels;
    std::int64_t delivered = 0;
    while (want > 0) {
        if (m_frameRemaining == 0) {
            // Looked at only between frames: what is already decoded is still delivered after an
            // abort request.
            if (abortRequested.load() || m_currentFrame >= m_dstFrameCount)
                break;
            const int result = m_decodeNextFrame();
            if (result == -2)
                break;
            if (result != 0)
                return -1;
        }
        const std::int64_t n = std::min(want, m_frameRemaining);
        // The read point follows from what is left: 8224 of 9408 bytes remaining means starting at
        // byte 1184, as after the seek to position 10000.
        const std::uint8_t* from = m_frameBuffer.data() + (m_frameSize - m_frameRemaining);
        std::uint8_t* to = dst + delivered;
        if (bitOrder == 1)
            for (std::int64_t i = 0; i < n; ++i)
                to[i] = reverse[from[i]];
        else
            std::memcpy(to, from, std::size_t(n));
        delivered += n;
        want -= n;
        m_frameRemaining -= n;
    }
    // Back to bytes per channel, the unit readRawDsd returns.
    return delivered / channels;
}

}  // namespace Corvelane::Audio
