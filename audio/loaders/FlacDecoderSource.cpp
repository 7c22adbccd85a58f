// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/FlacDecoderSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "audio/loaders/ContainerSniffer.h"
#include "audio/source/LocationText.h"
#include "audio/stream/StreamFailure.h"
#include "audio/source/ChannelMasks.h"
#include "foundation/util/Paths.h"
#include "foundation/log/Log.h"
#include "library/tags/TrackFileInfo.h"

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
    reader.reset();
}

bool FlacDecoderSource::open(const std::string& openLocation)
{
    if (openLocation.empty())
        return false;
    const std::string scheme = locationScheme(openLocation);
    if (reader || scheme == "http" || scheme == "https")
        return m_openReader(openLocation);
    return m_openFile(openLocation);
}

bool FlacDecoderSource::m_openFile(const std::string& openLocation)
{
    const std::string path = Util::fileUrlToPath(openLocation);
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
    if (!m_checkStream(path))
        return false;
    // A header that claims more samples than the file could hold (2^36 - 1 for a few seconds
    // of sound) would show the track days long and send a seek past the sound's end to the
    // next track: the frames' own count is the length then.
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(path, sizeError);
    if (!unknownLength && !sizeError
        && Platform::flacLengthBeyondFile(std::uint64_t(totalFrames), channels, std::uint32_t(m_maxBlockSize), bytes)) {
        if (const auto counted = Platform::countFlacSamples(path, m_isOgg)) {
            logMessage("FLAC file " + path + " claims " + std::to_string(totalFrames) + " samples in " +
                           std::to_string(bytes) + " bytes; its frames hold " + std::to_string(*counted),
                       Util::LogWarning);
            totalFrames = std::int64_t(*counted);
        }
    }
    return true;
}

bool FlacDecoderSource::m_openReader(const std::string& openLocation)
{
    const std::string shown = shownLocation(openLocation);
    if (!reader) {
        try {
            reader = openByteReader(openLocation, postData);
        } catch (const std::exception& error) {
            logMessage("Error opening the FLAC file for decoding: file=" + shown + " error = " + error.what(), 3);
            return false;
        }
    }
    const std::shared_ptr<ByteReader> input = reader;
    // Only a stream of known length seeks; a live one, or a segment reader that cannot go
    // back, is decoded straight through.
    const std::int64_t start = input->tell();
    bool seekable = !endlessStream && input->length() != INT64_MAX;
    // The first bytes tell native FLAC from Ogg FLAC. They are read again from the start when
    // the reader can go back, and otherwise handed to the decoder before the rest.
    std::vector<std::uint8_t> head(512);
    std::size_t got = 0;
    while (got < head.size()) {
        const std::int64_t n = input->read(head.data() + got, head.size() - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    head.resize(got);
    const ContainerKind kind = containerKindOf(head.data(), head.size());
    if (kind != ContainerKind::Flac && kind != ContainerKind::OggFlac) {
        // libFLAC's status for a stream that is neither of its two kinds.
        logMessage("Error opening the FLAC file for decoding: file=" + shown + " error = 1", 3);
        if (got > 0)
            File::noteUndecodableStream(openLocation, *input);
        reader.reset();
        return false;
    }
    m_isOgg = kind == ContainerKind::OggFlac;
    Platform::ByteSource source;
    if (seekable && input->seek(start, ByteReader::Whence::start) == 0) {
        source = byteSourceOf(input, true);
    } else {
        seekable = false;
        source = byteSourceOf(input, false);
        auto pending = std::make_shared<std::vector<std::uint8_t>>(std::move(head));
        auto rest = std::move(source.read);
        source.read = [pending, rest, at = std::size_t(0)](std::uint8_t* buffer, std::size_t bytes) mutable {
            if (at < pending->size()) {
                const std::size_t n = std::min(bytes, pending->size() - at);
                std::memcpy(buffer, pending->data() + at, n);
                at += n;
                return std::int64_t(n);
            }
            return rest(buffer, bytes);
        };
    }
    m_decoder = std::make_unique<Platform::FlacStreamDecoder>(*this);
    const int init = m_decoder->initStream(std::move(source), m_isOgg, true);
    if (init != 0) {
        logMessage("Error opening the FLAC file for decoding: file=" + shown + " error = " + std::to_string(init), 3);
        m_fail();
        return false;
    }
    if (!m_checkStream(shown))
        return false;
    if (!seekable) {
        totalFrames = std::numeric_limits<std::int64_t>::max();
        unknownLength = true;
    }
    return true;
}

bool FlacDecoderSource::m_checkStream(const std::string& shown)
{
    if (!m_decoder->processMetadata() || sampleRate == 0) {
        logMessage("Error reading FLAC file metadata: file=" + shown + " error = " + std::to_string(m_decoder->state()), 3);
        m_fail();
        return false;
    }
    if (sampleRate % 22050 != 0 && sampleRate % 24000 != 0) {
        logMessage("Error reading FLAC file invalid sample rate of " + std::to_string(sampleRate) + " for file: " + shown, 3);
        m_fail();
        return false;
    }
    if (m_maxBlockSize <= 0 || channels == 0) {
        logMessage("Error reading FLAC file invalid maxBlockSize " + std::to_string(m_maxBlockSize) + " for file: " + shown, 3);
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

void FlacDecoderSource::onComment(const std::string& entry)
{
    const auto equals = entry.find('=');
    if (!fileInfo || equals == std::string::npos || equals == 0 || equals + 1 == entry.size())
        return;
    std::string name = entry.substr(0, equals);
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    Tags::SortableName value{entry.substr(equals + 1), {}};
    if (name == "TITLE")
        fileInfo->title = value;
    else if (name == "ALBUM")
        fileInfo->album = value;
    else if (name == "COMPOSER")
        fileInfo->composer = value;
    else if (name == "ARTIST")
        fileInfo->artists.push_back(value);
}

void FlacDecoderSource::onPicture(std::uint32_t type, const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint32_t FrontCover = 3;
    if (fileInfo && type == FrontCover && data)
        fileInfo->coverImage.assign(data, data + size);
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
    m_decodedEnd = std::int64_t(firstSample) + std::int64_t(samples);
    return true;
}

std::int64_t FlacDecoderSource::m_decodeBlock()
{
    if (!m_decoder)
        return ReadStatusError;
    while (true) {
        m_blockArrived = false;
        if (!m_decoder->processSingle()) {
            if (!m_decoder->endOfStream()) {
                logMessage("Error reading FLAC file " + shownLocation(location) + " : " + m_decoder->stateName(), 3);
                return ReadStatusError;
            }
        } else if (m_blockArrived) {
            return m_lastBlockFrames;
        } else if (!m_decoder->endOfStream()) {
            // A metadata block or a lost sync: nothing decoded yet, go on.
            continue;
        }
        // The end of the stream.
        if (!m_shortOfItsLength())
            return 0;
        if (!m_askPastEnd())
            return ReadStatusError;
    }
}

bool FlacDecoderSource::m_shortOfItsLength() const
{
    // Only a network stream of a stated length: a file's end is its end, and a live or
    // segmented stream has no length of its own to be short of.
    return !unknownLength && reader && reader->isNetworkStream() && reader->length() != INT64_MAX &&
           m_decodedEnd < totalFrames;
}

bool FlacDecoderSource::m_askPastEnd()
{
    // A stream whose host ended it where it said it would, short of the samples its own
    // header counts, was cut by that host (a length given too short, a partial copy): the
    // rest is asked for past that end, and one that has none ended early, not whole.
    constexpr int kAsks = 8;
    const bool more = m_pastEndAsks < kAsks && m_decoder->continuePastEnd();
    ++m_pastEndAsks;
    logMessage("FLAC stream " + shownLocation(location) + " ended at sample " + std::to_string(m_decodedEnd) + " of " +
                   std::to_string(totalFrames) + (more ? ": going on past the end its host gave" : ""),
               more ? Util::LogWarning : 3);
    return more;
}

std::int64_t FlacDecoderSource::seek(std::int64_t frame, bool)
{
    m_dropBlock();
    if (frame < 0 || !m_decoder)
        return -1;
    if (m_decoder->needsFlush())
        m_decoder->flush();
    // Frames count from the file's start; a track that is a part of its file (a cue sheet's)
    // ends at endFrame, while totalFrames is only its length. Seeking to the very end has no
    // block to land on.
    if (!unknownLength && frame >= endFrame) {
        if (frame == endFrame && endFrame > 0 && m_decoder->seekAbsolute(std::uint64_t(frame - 1))) {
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
    reader.reset();
}

void FlacDecoderSource::interruptRead()
{
    if (auto current = reader)
        current->interrupt();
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
