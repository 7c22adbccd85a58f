// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFilePcmLoader.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <sys/stat.h>

#include "audio/source/LocationText.h"
#include "audio/source/PcmLimits.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// Turns headerless big-endian PCM bytes into blocks of sign-extended integers. open() takes the
// format from the query string, opens the reader and sizes the buffers; m_decodeBlock() then fills
// m_raw, converts the whole frames into m_intBlock and leaves any split frame's bytes at the front
// of m_raw. m_carry counts those bytes, so whatever moves the read position has to clear it, as
// open() and seek() do. Until open() has succeeded, decoding reports an error and seeking gives
// -1.
constexpr std::size_t BlockFrames = 32768;

// The signed decimal after the first occurrence of `key`; 0 when absent or without digits.
std::int64_t queryNumber(const std::string& query, const std::string& key)
{
    const auto pos = query.find(key);
    if (pos == std::string::npos)
        return 0;
    std::size_t at = pos + key.size();
    while (at < query.size() && (query[at] == ' ' || query[at] == '\t'))
        ++at;
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over by hand.
    if (at < query.size() && query[at] == '+')
        ++at;
    std::int64_t value = 0;
    // Parsing stops at the first character that is no digit: "44100&channels=2" gives 44100. A
    // number too large for 64 bits sets `ec` and comes back as 0, like a missing one.
    const auto [end, ec] = std::from_chars(query.data() + at, query.data() + query.size(), value);
    return ec == std::errc() ? value : 0;
}

}  // namespace

AudioFilePcmLoader::AudioFilePcmLoader(const std::string& location, std::int32_t maxChannels,
                                       const std::string& postData)
    : BlockDecoderSource(location, maxChannels, postData, false)
{
    m_integerBlocksDirect = true;
}

AudioFilePcmLoader::~AudioFilePcmLoader()
{
    // Done here because virtual calls no longer reach this class's overrides once this destructor
    // has finished, and m_reader is gone by then.
    if (needsRelease)
        release();
}

bool AudioFilePcmLoader::isPcmMimeType(const std::string& contentType)
{
    std::string type = contentType;
    // tolower is undefined for negative values, which a plain char above 127 may have; hence the
    // cast.
    for (char& c : type)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return type == "audio/l16" || type == "audio/l24" || type == "audio/l32";
}

// The format fields are written only after the reader has opened, so a refused location leaves the
// earlier ones as they were.
bool AudioFilePcmLoader::open(const std::string& openLocation)
{
    // Without a '?' the query is empty, all three numbers come out as 0 and the location is
    // refused below.
    const auto question = openLocation.find('?');
    const std::string query = question == std::string::npos ? std::string() : openLocation.substr(question + 1);
    const std::int64_t bits = queryNumber(query, "bitdepth=");
    const std::int64_t rate = queryNumber(query, "samplerate=");
    const std::int64_t count = queryNumber(query, "channels=");
    if (bits == 0 || rate == 0 || count == 0) {
        logMessage("AudioFilePcmLoader: missing format parameters in " + shownLocation(openLocation), 3);
        return false;
    }
    // Widths the reads cannot deliver, and counts that would size buffers from outside input.
    if (bits < 8 || bits > 32 || rate < 1000 || rate > MaxPcmSampleRate || count < 1 || count > MaxSourceChannels) {
        logMessage("AudioFilePcmLoader: unusable format parameters in " + shownLocation(openLocation), 3);
        return false;
    }
    const std::string scheme = locationScheme(openLocation);
    try {
        if (scheme == "http" || scheme == "https") {
            // A web address is asked for whole, its query included.
            m_reader = openByteReader(openLocation, postData);
        } else {
            // The query string describes the data; it is no part of a local file's name.
            const std::string path = Util::fileUrlToPath(openLocation.substr(0, question));
            // Directories, pipes and devices are turned away here, before a reader is made for
            // them.
            struct stat st {};
            if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                logMessage("AudioFilePcmLoader error opening file:" + shownLocation(openLocation), 3);
                return false;
            }
            m_reader = openByteReader(path);
        }
    } catch (const std::exception& error) {
        logMessage(std::string("AudioFilePcmLoader error opening file:") + error.what() + " " + shownLocation(openLocation),
                   3);
        return false;
    }
    bitsPerSample = std::uint32_t(bits);
    sampleRate = nativeSampleRate = std::uint32_t(rate);
    channels = std::uint32_t(count);
    // One bit per channel from the lowest up: 2 channels give 3, 6 give 63. Shifting a 64-bit
    // value by 64 is undefined, so that case is handled apart.
    channelMask = count >= 64 ? ~0ull : ((1ull << count) - 1);
    m_bytesPerSample = std::uint32_t(bits / 8);
    const std::int64_t length = m_reader->length();
    // The largest 64-bit value stands for a length the reader does not know; it is kept as the
    // frame count without being divided.
    if (length == std::numeric_limits<std::int64_t>::max()) {
        totalFrames = length;
        unknownLength = true;
    } else {
        // The division drops a trailing partial frame: 1000003 bytes of 16-bit stereo are 250000
        // frames.
        totalFrames = length / std::int64_t(channels * m_bytesPerSample);
    }
    m_scaleBits = m_bytesPerSample == 3 ? 24 : std::uint32_t(bits);
    m_raw.assign(BlockFrames * channels * m_bytesPerSample, 0);
    m_intBlock.assign(BlockFrames * channels, 0);
    // Bytes left over from an earlier stream would otherwise be put in front of this one.
    m_carry = 0;
    m_dropBlock();
    return true;
}

void AudioFilePcmLoader::close()
{
    AudioFileLoader::close();
    m_reader.reset();
}

void AudioFilePcmLoader::interruptRead()
{
    if (m_reader)
        m_reader->interrupt();
}

std::int64_t AudioFilePcmLoader::m_decodeBlock()
{
    if (!m_reader)
        return ReadStatusError;
    const std::size_t frameBytes = std::size_t(channels) * m_bytesPerSample;
    std::size_t got = 0;
    bool failed = false;
    // A read may return less than was asked for, so reading goes on until the block is full, the
    // data ends (0) or the transfer fails (negative).
    while (m_carry + got < m_raw.size()) {
        const std::int64_t n = m_reader->read(m_raw.data() + m_carry + got, m_raw.size() - m_carry - got);
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += std::size_t(n);
    }
    // Whole frames that arrived before a failure are still delivered; `failed` counts only when
    // there is not even one.
    const std::size_t available = m_carry + got;
    const std::size_t frames = available / frameBytes;
    if (frames == 0) {
        // A trailing partial frame at the very end is not audio; a broken transfer is no end.
        return failed ? ReadStatusError : 0;
    }
    const std::size_t samples = frames * channels;
    const std::uint32_t width = m_bytesPerSample;
    // Shifting up and back down copies the sign bit into the unused high bits. With 3 bytes the
    // shift is 8: FF FF FE is read as 0x00FFFFFE, becomes 0xFFFFFE00 and ends as -2.
    const int shift = 32 - 8 * int(width);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint8_t* p = m_raw.data() + i * width;
        std::uint32_t v = 0;
        for (std::uint32_t b = 0; b < width; ++b)
            v = (v << 8) | p[b];
        m_intBlock[i] = std::int32_t(v << shift) >> shift;
    }
    // Keep the bytes of a partial frame for the next block, so later samples stay aligned.
    m_carry = available - frames * frameBytes;
    // A full m_raw holds an exact number of frames, so bytes remain only after a short read: 20
    // bytes at 6 a frame give 3 frames and carry 2.
    if (m_carry)
        std::memmove(m_raw.data(), m_raw.data() + frames * frameBytes, m_carry);
    return std::int64_t(frames);
}

std::int64_t AudioFilePcmLoader::seek(std::int64_t frame, bool)
{
    // The buffered block and the carried bytes belong to the old position; kept, they would shift
    // every sample after the seek. They are dropped even when the seek then fails.
    m_dropBlock();
    m_carry = 0;
    // The reader is tested first, so a loader that was never opened does not divide by a frame
    // size of 0. The upper bound keeps the multiplication below from overflowing.
    if (!m_reader || frame < 0 || frame > std::numeric_limits<std::int64_t>::max() / std::int64_t(channels * m_bytesPerSample))
        return -1;
    const std::int64_t offset = frame * std::int64_t(channels * m_bytesPerSample);
    if (m_reader->seek(offset, ByteReader::Whence::start) != 0)
        return -1;
    return frame;
}

}  // namespace Corvelane::Audio
