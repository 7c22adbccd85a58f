// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/FfmpegDecoderSource.h"

#include <algorithm>
#include <limits>

#include "audio/source/LocationText.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

// Fills the source's format fields from an opened FFmpeg decoder, then hands its samples on one
// block at a time. Positions given to seek and kept in m_position count from m_rangeStart, which
// is added whenever the decoder itself is addressed. An open resets the range to the whole file,
// so a restriction has to follow it.
FfmpegDecoderSource::~FfmpegDecoderSource() = default;

bool FfmpegDecoderSource::m_openFile(const std::string& path)
{
    std::string error;
    auto file = Platform::FfmpegAudioFile::open(path, error);
    return m_adoptFile(std::move(file), error);
}

bool FfmpegDecoderSource::m_adoptFile(std::unique_ptr<Platform::FfmpegAudioFile> file, const std::string& error)
{
    m_file = std::move(file);
    if (!m_file) {
        logMessage("AudioFileReader: cannot open " + shownLocation(location) + ": " + error, 3);
        return false;
    }
    const auto& info = m_file->info();
    sampleRate = nativeSampleRate = info.sampleRate;
    channels = info.channels;
    bitsPerSample = info.bitsPerSample;
    channelMask = info.channelMask;
    if (info.totalFrames >= 0) {
        totalFrames = info.totalFrames;
    } else {
        // The maximum stands for an unknown length; unknownLength tells m_restrictTo not to check
        // a range's end against it.
        totalFrames = std::numeric_limits<std::int64_t>::max();
        unknownLength = true;
    }
    bitRate = reportedKbitRate(double(info.bitRate));
    m_floatSamples = info.floatSamples;
    m_doubleSamples = info.doubleSamples;
    if (m_doubleSamples)
        bitsPerSample = 64;
    m_scaleBits = info.scaleBits;
    m_integerBlocksDirect = true;
    m_rangeStart = 0;
    m_rangeEnd = -1;
    m_position = 0;
    m_dropBlock();
    return true;
}

bool FfmpegDecoderSource::m_restrictTo(std::int64_t first, std::int64_t end)
{
    // totalFrames is still the file's own length here; below it becomes the range's.
    if (!m_file || first < 0 || end <= first || (!unknownLength && end > totalFrames))
        return false;
    if (first > 0 && !m_file->seek(first))
        return false;
    m_rangeStart = first;
    m_rangeEnd = end;
    m_position = 0;
    totalFrames = end - first;
    unknownLength = false;
    m_dropBlock();
    return true;
}

void FfmpegDecoderSource::close()
{
    AudioFileLoader::close();
    m_file.reset();
}

std::int64_t FfmpegDecoderSource::m_decodeBlock()
{
    if (!m_file)
        return ReadStatusError;
    if (m_rangeEnd >= 0 && m_rangeStart + m_position >= m_rangeEnd)
        return 0;
    std::int64_t frames = m_file->decode(m_decodedInts, m_decodedFloats, m_decodedDoubles);
    if (frames <= 0)
        return frames < 0 ? ReadStatusError : 0;
    const std::size_t values = std::size_t(frames) * std::max<std::uint32_t>(channels, 1);
    auto take = [values](const auto& decoded, auto& block) {
        // The copy stops at what the decoder delivered, even if that is less than frames times
        // channels.
        block.assign(decoded.begin(), decoded.begin() + std::ptrdiff_t(std::min(values, decoded.size())));
    };
    if (m_doubleSamples)
        take(m_decodedDoubles, m_doubleBlock);
    else if (m_floatSamples)
        take(m_decodedFloats, m_floatBlock);
    else
        take(m_decodedInts, m_intBlock);
    // The last block is cut by its count alone; the samples past the end stay in the block. With
    // range 1000 to 5000 and m_position 3500, a block of 1152 frames returns 500, and the next
    // call returns 0.
    if (m_rangeEnd >= 0)
        frames = std::min(frames, m_rangeEnd - m_rangeStart - m_position);
    m_position += frames;
    return frames;
}

std::int64_t FfmpegDecoderSource::seek(std::int64_t frame, bool)
{
    m_dropBlock();
    // A frame equal to the range's length is accepted; the next decode then reports the end.
    if (!m_file || frame < 0 || (m_rangeEnd >= 0 && m_rangeStart + frame > m_rangeEnd))
        return -1;
    if (!m_file->seek(m_rangeStart + frame))
        return -1;
    m_position = frame;
    return frame;
}

}  // namespace Corvelane::Audio
