// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileWavPackLoader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "audio/source/LocationText.h"
#include "foundation/util/Paths.h"
#include "foundation/log/Log.h"
#include "audio/source/PcmLimits.h"
#include "platform/wavpack/WavPackFile.h"

namespace Corvelane::Audio {

namespace {
// Decodes WavPack PCM through Platform::WavPackFile and serves it in blocks to BlockDecoderSource.
// open() turns away DSD and layouts out of range, fills in the stream's properties and sizes the
// block buffers, which has to happen before m_decodeBlock() unpacks into them. seek() drops the
// current block before it moves the decoder. Once a seek has failed, m_failed makes decoding and
// seeking report errors until open() succeeds again.
constexpr std::uint32_t UnpackFrames = 32768;
}

AudioFileWavPackLoader::AudioFileWavPackLoader(const std::string& location, std::int32_t maxChannels,
                                               const std::string& postData, bool endlessStream)
    : BlockDecoderSource(location, maxChannels, postData, endlessStream)
{
    m_integerBlocksDirect = true;
}

AudioFileWavPackLoader::~AudioFileWavPackLoader()
{
    if (needsRelease)
        release();
}

bool AudioFileWavPackLoader::isWavPackPath(const std::string& location)
{
    return Util::fileExtension(location) == "wv";
}

bool AudioFileWavPackLoader::open(const std::string& openLocation)
{
    const std::string path = Util::fileUrlToPath(openLocation);
    if (path.empty())
        return false;
    std::string error;
    m_file = Platform::WavPackFile::open(path, error);
    if (!m_file)
        return false;
    if (m_file->isDsd()) {
        // DSD content needs the DSD conversions, which this build does not carry.
        logMessage("WavPack: DSD content is not supported: " + path, 3);
        m_file.reset();
        return false;
    }
    const std::uint32_t count = m_file->channels();
    const std::uint32_t bits = m_file->bitsPerSample();
    const std::uint32_t rate = m_file->nativeSampleRate();
    // Samples are unpacked into 32-bit integers and the channel mask has 64 bits, which sets the
    // upper limits for both.
    if (count == 0 || count > 64 || bits == 0 || bits > 32 || rate == 0 || rate > MaxPcmSampleRate) {
        m_file.reset();
        return false;
    }
    m_failed = false;
    sampleRate = nativeSampleRate = rate;
    m_lossless = m_file->isLossless();
    bitRate = 0;
    if (!m_lossless) {
        // Only the lossy part is here: label the track by its bit rate, like any lossy file.
        bitRate = std::uint32_t(m_file->averageBitRate() / 1000.0 + 0.5);
        if (fileInfo)
            fileInfo->bitrate = std::int32_t(bitRate);
        logMessage("WavPack: hybrid file without its correction file plays lossy: " + shownLocation(openLocation), 1);
    }
    const std::int64_t samples = m_file->samples();
    // A negative count is taken as an unknown length: totalFrames becomes the largest 64-bit value
    // and unknownLength marks it as no real length.
    if (samples < 0) {
        totalFrames = std::numeric_limits<std::int64_t>::max();
        unknownLength = true;
    } else {
        totalFrames = samples;
    }
    channels = count;
    // This keeps the file's own depth, while m_scaleBits below is rounded up to whole bytes: 20
    // bits give (20 + 7) & ~7 = 24.
    bitsPerSample = bits;
    channelMask = m_file->channelMask();
    if (channelMask == 0)
        channelMask = count >= 64 ? ~0ull : ((1ull << count) - 1);
    m_floatSamples = m_file->isFloat();
    // Integers arrive right-justified in whole bytes.
    m_scaleBits = (bits + 7) & ~7u;
    // Float files need this buffer too, since unpack() writes 32-bit integers whatever the sample
    // type.
    m_intBlock.assign(std::size_t(UnpackFrames) * count, 0);
    if (m_floatSamples)
        m_floatBlock.assign(std::size_t(UnpackFrames) * count, 0.0f);
    m_dropBlock();
    return true;
}

void AudioFileWavPackLoader::close()
{
    // The base closes first, because loading may still read through m_file until it has stopped.
    AudioFileLoader::close();
    m_file.reset();
}

std::int64_t AudioFileWavPackLoader::m_decodeBlock()
{
    if (!m_file || m_failed)
        return ReadStatusError;
    const std::uint32_t got = m_file->unpack(m_intBlock.data(), UnpackFrames);
    // For float files the integers carry the bit patterns of floats, so the bytes are copied and
    // not converted: 0x3F800000 becomes 1.0f, where a numeric cast would give 1065353216.
    if (got && m_floatSamples)
        std::memcpy(m_floatBlock.data(), m_intBlock.data(), std::size_t(got) * channels * sizeof(float));
    return got;
}

std::int64_t AudioFileWavPackLoader::seek(std::int64_t frame, bool)
{
    m_dropBlock();
    if (!m_file || m_failed || frame < 0)
        return -1;
    if (!m_file->seek(frame)) {
        m_failed = true;
        logMessage("WavPack: seek failed, the file is damaged: " + shownLocation(location), 3);
        return -1;
    }
    return frame;
}

}  // namespace Corvelane::Audio
