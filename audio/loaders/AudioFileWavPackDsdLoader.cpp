// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileWavPackDsdLoader.h"

#include <algorithm>

#include "audio/source/LocationText.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "platform/wavpack/WavPackFile.h"

namespace Corvelane::Audio {

namespace {
// Bytes per channel unpacked at a time; the buffer is sized for it and never asked for more.
constexpr std::int64_t UnpackBytes = 16384;
// The fallback channel mask open() builds has 64 bits, one for each channel, so a larger count
// could not be expressed in it.
constexpr std::uint32_t MaxChannels = 64;
}  // namespace

AudioFileWavPackDsdLoader::AudioFileWavPackDsdLoader(const std::string& location, std::int32_t maxChannels,
                                                     const std::string& postData, bool endlessStream)
    : DsdAudioFileLoader(location, maxChannels, postData, endlessStream)
{
}

AudioFileWavPackDsdLoader::~AudioFileWavPackDsdLoader()
{
    // The call has to come from here, while m_file and m_unpacked still exist: members are
    // destroyed before the base destructor runs.
    if (needsRelease)
        close();
}

void AudioFileWavPackDsdLoader::close()
{
    // The loading task reads through the decoder: it stops first.
    AudioFileLoader::close();
    m_file.reset();
}

bool AudioFileWavPackDsdLoader::open(const std::string& openLocation)
{
    const std::string path = Util::fileUrlToPath(openLocation);
    if (path.empty())
        return false;
    std::string error;
    m_file = Platform::WavPackFile::open(path, error);
    if (!m_file || !m_file->isDsd()) {
        m_file.reset();
        return false;
    }
    const std::uint32_t count = m_file->channels();
    // The native rate is the one-bit rate; the samples the library counts are bytes.
    const std::uint64_t rate = m_file->nativeSampleRate();
    const std::int64_t samples = m_file->samples();
    // The accepted rates are multiples of 44100 from 64 × 44100 = 2822400 to 1024 × 44100 =
    // 45158400, so 3072000 is refused because it leaves a remainder of 29100. The upper bound also
    // lets the rate fit in 32 bits below, and a negative length would leave seekRawDsd() without a
    // range to check against.
    if (count == 0 || count > MaxChannels || rate < 2822400 || rate % 44100 != 0 || rate > 45158400 || samples < 0) {
        logMessage("WavPack: unsupported DSD stream: " + shownLocation(openLocation), 3);
        m_file.reset();
        return false;
    }
    channels = count;
    channelMask = m_file->channelMask();
    // Without a mask from the file the lowest bits are set, one per channel: 2 channels give 3. A
    // count of 64 is handled apart because shifting a 64-bit value by 64 is undefined.
    if (channelMask == 0)
        channelMask = count >= 64 ? ~0ull : ((1ull << count) - 1);
    sourceSampleRate = sampleRate = std::uint32_t(rate);
    bitsPerSample = 1;
    decimationFactor = 1;
    bitRate = std::uint32_t(m_file->averageBitRate() / 1000.0 + 0.5);
    m_bytesPerChannel = samples;
    // Each byte holds eight one-bit frames: 2822400 bytes per channel are 22579200 frames, or 8
    // seconds at 2822400 Hz.
    totalFrames = samples * 8;
    m_position = 0;
    m_failed = false;
    m_unpacked.assign(std::size_t(UnpackBytes) * count, 0);
    return true;
}

std::int64_t AudioFileWavPackDsdLoader::seekRawDsd(std::int64_t position)
{
    // The library counts DSD in bytes per channel, as the raw contract does.
    if (!m_file || m_failed || position < 0 || position >= m_bytesPerChannel)
        return -1;
    if (!m_file->seek(position)) {
        // The failure lasts: reads and seeks return -1 from here on, until an open() succeeds and
        // clears the flag.
        m_failed = true;
        logMessage("WavPack: seek failed, the file is damaged: " + shownLocation(location), 3);
        return -1;
    }
    m_position = position;
    return position;
}

std::int64_t AudioFileWavPackDsdLoader::readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder)
{
    if (!dst)
        return 0;
    if (!m_file || m_failed)
        return -1;
    const auto& reverse = dsdBitReversal();
    const std::uint32_t ch = channels;
    std::int64_t delivered = 0;
    // An abort is noticed between blocks only, and what was copied before it is still counted and
    // returned.
    while (delivered < bytes && !abortRequested.load()) {
        const std::int64_t want = std::min(UnpackBytes, bytes - delivered);
        const std::uint32_t got = m_file->unpack(m_unpacked.data(), std::uint32_t(want));
        if (got == 0)
            break;
        const std::size_t values = std::size_t(got) * ch;
        std::uint8_t* out = dst + std::size_t(delivered) * ch;
        for (std::size_t i = 0; i < values; ++i) {
            // The library hands out one 32-bit value per DSD byte, so the buffer is four times the
            // size of the data and only the low eight bits are kept.
            const std::uint8_t byte = std::uint8_t(m_unpacked[i]);
            out[i] = bitOrder == 1 ? reverse[byte] : byte;
        }
        delivered += got;
    }
    m_position += delivered;
    return delivered;
}

}  // namespace Corvelane::Audio
