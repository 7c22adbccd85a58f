#include "audio/loaders/FlacDecoderSource.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "audio/loaders/ContainerSniffer.h"
#include "audio/source/LocationText.h"
#include "audio/source/ChannelMasks.h"
#include "foundation/util/Paths.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

FlacDecoderSource::FlacDecoderSource(const std::string& location, std::int32_t maxChannels,
                                     const std::string& postData, bool endlessStream)
    : BlockDecoderSource(location, maxChannels, postData, endlessStream)
{
    m_integerBlocksDirect = true;
}

FlacDecoderSource::~FlacDecoderSource()
{
    if (needsRelease)
        FlacDecoderSource::release();
}

bool FlacDecoderSource::isFlacPath(const std::string& location)
{
    const std::string ext = Util::fileExtension(location);
    return ext == "flac" || ext == "oga";
}

bool FlacDecoderSource::isFlacMimeType(const std::string& contentType)
{
    std::string type = contentType;
    for (char& c : type)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return type == "audio/flac" || type == "audio/x-flac" || type == "application/flac" ||
           type == "application/x-flac" || type == "audio/ogg" || type == "audio/x-ogg" || type == "application/ogg" ||
           type == "application/x-ogg";
}

void FlacDecoderSource::m_fail()
{
    m_decoder.reset();
}

bool FlacDecoderSource::open(const std::string& openLocation)
{
    if (openLocation.empty())
        return false;
    const std::string path = Util::fileUrlToPath(openLocation);
    // Streams need the network reader; only local files open here.
    if (path.empty())
        return false;
    m_decoder = std::make_unique<Platform::FlacStreamDecoder>(*this);
    // Ogg FLAC is told by its content: a .flac file may be wrapped in Ogg and an .ogg file
    // may hold native FLAC.
    m_isOgg = sniffContainer(path) == ContainerKind::OggFlac;
    const int init = m_decoder->initFile(path, m_isOgg);
    if (init != 0) {
        logMessage("Error opening the FLAC file for decoding: file=" + path + " error = " + std::to_string(init), 3);
        m_fail();
        return false;
    }
    if (!m_decoder->processMetadata() || sampleRate == 0) {
        logMessage("Error reading FLAC file metadata: file=" + path + " error = " + std::to_string(m_decoder->state()), 3);
        m_fail();
        return false;
    }
    if (sampleRate % 22050 != 0 && sampleRate % 24000 != 0) {
        logMessage("Error reading FLAC file invalid sample rate of " + std::to_string(sampleRate) + " for file: " + path, 3);
        m_fail();
        return false;
    }
    if (m_maxBlockSize <= 0 || channels == 0) {
        logMessage("Error reading FLAC file invalid maxBlockSize " + std::to_string(m_maxBlockSize) + " for file: " + path, 3);
        m_fail();
        return false;
    }
    m_intBlock.assign(std::size_t(m_maxBlockSize) * channels, 0);
    m_dropBlock();
    return true;
}

void FlacDecoderSource::onStreamInfo(const Platform::FlacStreamDecoder::StreamInfo& info)
{
    sampleRate = nativeSampleRate = info.sampleRate;
    bitsPerSample = info.bitsPerSample;
    m_scaleBits = std::clamp<unsigned>(info.bitsPerSample, 4, 32);
    channels = info.channels;
    if (info.totalSamples == 0) {
        totalFrames = std::numeric_limits<std::int64_t>::max();
        unknownLength = true;
    } else {
        totalFrames = std::int64_t(info.totalSamples);
    }
    m_maxBlockSize = info.maxBlockSize < 16 ? 65535 : std::int32_t(info.maxBlockSize);
    channelMask = maskForChannelCount(info.channels);
}

bool FlacDecoderSource::onBlock(const std::int32_t* const* buffers, std::uint32_t samples, std::uint32_t blockChannels,
                                std::uint32_t, std::uint64_t firstSample)
{
    if (m_intBlock.empty())
        return false;
    std::uint32_t kept = samples;
    if (kept > std::uint32_t(m_maxBlockSize)) {
        logMessage("FLAC decoder: damaged audio file with frame#" + std::to_string(firstSample) +
                       " having erroneous block size " + std::to_string(samples) + " where max is " +
                       std::to_string(m_maxBlockSize) + " for file " + Util::fileUrlToPath(location),
                   3);
        kept = std::uint32_t(m_maxBlockSize);
    }
    const std::uint32_t used = std::min(blockChannels, channels);
    std::int32_t* block = m_intBlock.data();
    if (used == 2 && channels == 2) {
        // Distinct memory, said so the copy vectorises.
        std::int32_t* __restrict out = block;
        const std::int32_t* __restrict left = buffers[0];
        const std::int32_t* __restrict right = buffers[1];
        for (std::size_t f = 0; f < kept; ++f) {
            out[2 * f] = left[f];
            out[2 * f + 1] = right[f];
        }
    } else {
        for (std::uint32_t c = 0; c < used; ++c) {
            const std::int32_t* from = buffers[c];
            for (std::uint32_t f = 0; f < kept; ++f)
                block[std::size_t(f) * channels + c] = from[f];
        }
    }
    m_lastBlockFrames = kept;
    m_blockArrived = true;
    return true;
}

std::int64_t FlacDecoderSource::m_decodeBlock()
{
    if (!m_decoder)
        return ReadStatusError;
    while (true) {
        m_blockArrived = false;
        if (!m_decoder->processSingle()) {
            if (m_decoder->endOfStream())
                return 0;
            logMessage("Error reading FLAC file " + shownLocation(location) + " : " + m_decoder->stateName(), 3);
            return ReadStatusError;
        }
        if (m_blockArrived)
            return m_lastBlockFrames;
        if (m_decoder->endOfStream())
            return 0;
        // A metadata block or a lost sync: nothing decoded yet, go on.
    }
}

std::int64_t FlacDecoderSource::seek(std::int64_t frame, bool)
{
    m_dropBlock();
    if (frame < 0 || !m_decoder)
        return -1;
    if (m_decoder->needsFlush())
        m_decoder->flush();
    // Seeking to the very end has no block to land on.
    if (!unknownLength && frame >= totalFrames) {
        if (frame == totalFrames && totalFrames > 0 && m_decoder->seekAbsolute(std::uint64_t(frame - 1))) {
            m_dropBlock();
            return frame;
        }
        return -1;
    }
    m_blockArrived = false;
    if (!m_decoder->seekAbsolute(std::uint64_t(frame)))
        return -1;
    if (m_blockArrived)
        m_blockReady(m_lastBlockFrames);
    return frame;
}

void FlacDecoderSource::release()
{
    AudioFileLoader::release();
    m_decoder.reset();
    m_intBlock.clear();
}

std::string FlacDecoderSource::formatName() const
{
    const auto dot = location.find_last_of('.');
    if (dot == std::string::npos || dot + 1 >= location.size())
        return {};
    if (m_isOgg || Util::fileExtension(location) == "oga")
        return "Ogg FLAC";
    return "FLAC";
}

}  // namespace Corvelane::Audio
