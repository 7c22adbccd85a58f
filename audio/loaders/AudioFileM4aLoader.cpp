// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileM4aLoader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "audio/source/LocationText.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "platform/ffmpeg/FfmpegPacketDecoder.h"

namespace Corvelane::Audio {

namespace {

using Platform::FfmpegPacketDecoder;

// The speaker mask of a segment by its channel count.
std::uint64_t segmentChannelMask(std::uint32_t count)
{
    switch (count) {
    case 1:
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x107;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x13F;
    case 8:
        return 0xFF;
    default:
        return count >= 64 ? ~0ull : ((1ull << count) - 1);
    }
}

}  // namespace

AudioFileM4aLoader::AudioFileM4aLoader(const std::string& location, std::int32_t maxChannels,
                                       const std::string& postData, bool endlessStream)
    : BlockDecoderSource(location, maxChannels, postData, endlessStream)
{
    m_doubleSamples = true;
}

AudioFileM4aLoader::~AudioFileM4aLoader()
{
    if (needsRelease)
        release();
    m_decoder.reset();
    reader.reset();
}

void AudioFileM4aLoader::m_dropReader()
{
    reader.reset();
}

void AudioFileM4aLoader::close()
{
    m_dropReader();
    m_decoder.reset();
    AudioFileLoader::close();
}

void AudioFileM4aLoader::interruptRead()
{
    if (auto current = reader)
        current->interrupt();
}

bool AudioFileM4aLoader::open(const std::string& openLocation)
{
    m_shownLocation = shownLocation(openLocation);
    if (!reader) {
        try {
            reader = openByteReader(openLocation);
        } catch (const std::exception& e) {
            logMessage(std::string("AudioFileM4aLoader could not open its input: ") + e.what() + " " + m_shownLocation,
                       Util::LogError);
            return false;
        } catch (...) {
            logMessage("AudioFileM4aLoader error opening file: " + m_shownLocation, Util::LogError);
            return false;
        }
    }
    if (contentType.empty())
        contentType = reader->mimeType();
    // A local ".aac" file is a raw stream like the raw-AAC content types of the network.
    isAdts = reader->isNetworkStream() ? contentType == "audio/aac" || contentType == "audio/aacp"
                                       : Util::fileExtension(openLocation) == "aac";
    m_packets.clear();
    m_packetIndex = 0;
    m_fragmentBytesLeft = 0;
    m_layoutSettled = false;
    m_deliveredRate = 0;
    m_heldFrames = -1;
    m_followsPacket = false;
    m_rateFollower.clear();
    m_dropBlock();
    const bool opened = isAdts ? m_openAdts() : m_openMp4();
    if (!opened) {
        m_decoder.reset();
        m_dropReader();
        return false;
    }
    nativeSampleRate = sampleRate;
    // A stream opened on its header alone goes out at the rate the header gives.
    if (m_deliveredRate == 0)
        m_deliveredRate = sampleRate;
    channelMask = segmentChannelMask(channels);
    return true;
}

bool AudioFileM4aLoader::m_createDecoder(bool alac, const std::vector<std::uint8_t>& config, std::uint32_t rate,
                                         std::uint32_t count)
{
    std::string error;
    m_decoder = FfmpegPacketDecoder::open(alac ? FfmpegPacketDecoder::Codec::alac : FfmpegPacketDecoder::Codec::aac,
                                          config, rate, count, error);
    if (!m_decoder && !alac && isAdts)
        logMessage("Error creating audio converter: " + error, Util::LogCritical);
    return m_decoder != nullptr;
}

void AudioFileM4aLoader::m_adoptDecodedLayout()
{
    if (m_decoder->sampleRate() > 0)
        sampleRate = m_deliveredRate = m_decoder->sampleRate();
    if (m_decoder->channels() > 0)
        channels = m_decoder->channels();
    decodedChannels = channels;
}

bool AudioFileM4aLoader::m_openAdts()
{
    std::uint8_t bytes[7];
    if (!reader->readFully(bytes, sizeof bytes))
        return false;
    AdtsHeader header;
    const int status = parseAdtsHeader(bytes, header);
    if (header.objectType == 3 || header.objectType == 4) {
        logMessage("AAC decoder: unknown codec " + std::to_string(header.objectType) + " in file " + m_shownLocation,
                   Util::LogWarning);
        return false;
    }
    if (status != SegmentOk)
        return false;
    codecName = "AAC";
    sampleRate = header.sampleRate;
    bitsPerSample = 16;
    channels = header.channels;
    if (!m_createDecoder(false, adtsAudioSpecificConfig(header), header.sampleRate, header.channels))
        return false;
    m_adtsRate = header.sampleRate;
    m_adtsChannels = header.channels;
    // The first packet is decoded here: it says what the stream really holds.
    if (reader->seek(0, ByteReader::Whence::start) != 0)
        return false;
    std::int64_t frames = 0;
    if (m_decodePacket(frames) != SegmentOk || frames <= 0)
        return false;
    m_blockReady(frames);
    totalFrames = INT64_MAX;
    unknownLength = true;
    return true;
}

bool AudioFileM4aLoader::m_openMp4()
{
    Mp4Track track;
    try {
        track = parseMp4Container(*reader);
    } catch (const SegmentFormatError& e) {
        logMessage(std::string("AudioFileM4aLoader: ") + e.what() + " in " + m_shownLocation, Util::LogDebug);
        return false;
    }
    codecName = track.codecName;
    channels = track.channels;
    bitsPerSample = track.bitsPerSample ? track.bitsPerSample : 16;
    sampleRate = track.sampleRate;
    totalFrames = track.totalFrames;
    bitRate = track.bitRate;
    isFragmented = track.fragmented;
    m_dataOffset = track.dataOffset;
    if (!track.alac) {
        const int type = audioObjectType(track.cookie);
        switch (type) {
        case 1:
        case 2:
            break;
        case 5:
            codecName = "HE-AAC";
            break;
        case 29:
            codecName = "HE-AAC V2";
            break;
        case 42:
            // The decoder at hand has no USAC: such a stream cannot play here.
            codecName = "xHE-AAC";
            logMessage("AAC decoder: unknown codec " + std::to_string(type) + " in file " + m_shownLocation,
                       Util::LogError);
            return false;
        default:
            logMessage("AAC decoder: unknown codec " + std::to_string(type) + " in file " + m_shownLocation,
                       Util::LogError);
            break;
        }
    }
    if (channels == 0 || channels > 64)
        return false;
    if (!m_createDecoder(track.alac, track.cookie, track.sampleRate, track.channels))
        return false;
    m_packets = std::move(track.packets);
    m_tableRate = track.sampleRate;
    m_movieAlac = track.alac;
    m_movieCookie = track.cookie;
    m_movieChannels = track.channels;
    // The first packet settles the real layout; an initialisation segment without media
    // opens on what its header says.
    std::int64_t frames = 0;
    const int status = m_decodePacket(frames);
    if (status == SegmentOk && frames > 0) {
        m_blockReady(frames);
    } else if (status != SegmentOk && status != SegmentEnd) {
        return false;
    }
    decodedChannels = channels;
    return true;
}

bool AudioFileM4aLoader::m_takeMovie(const Mp4Track& movie)
{
    // The same section again (a playlist that repeats it) changes nothing.
    if (movie.alac == m_movieAlac && movie.cookie == m_movieCookie && movie.sampleRate == m_tableRate &&
        movie.channels == m_movieChannels)
        return true;
    if (movie.channels == 0 || movie.channels > 64 || movie.sampleRate == 0)
        return false;
    logMessage("AAC decoder: the stream goes on under a new movie box, at " + std::to_string(movie.sampleRate) +
                   " Hz, " + std::to_string(movie.channels) + " channels, from " + std::to_string(m_tableRate) +
                   " Hz, in " + m_shownLocation,
               Util::LogWarning);
    if (!m_createDecoder(movie.alac, movie.cookie, movie.sampleRate, movie.channels))
        return false;
    m_tableRate = movie.sampleRate;
    m_movieAlac = movie.alac;
    m_movieCookie = movie.cookie;
    m_movieChannels = movie.channels;
    m_rateAsked = false;
    return true;
}

int AudioFileM4aLoader::m_decodePacket(std::int64_t& frames)
{
    frames = 0;
    if (!m_decoder || !reader)
        return SegmentFailed;
    if (m_heldFrames >= 0) {
        // The packet that ended a converted stretch, after the stretch's tail.
        m_decoded.swap(m_heldPacket);
        frames = std::exchange(m_heldFrames, -1);
        return m_deliverDecoded(frames);
    }
    std::uint32_t bytes = 0;
    std::uint32_t tableFrames = 0;
    if (isAdts) {
        std::uint8_t head[7];
        if (!reader->readFully(head, sizeof head))
            return SegmentEnd;
        AdtsHeader header;
        const int status = parseAdtsHeader(head, header);
        if (status != SegmentOk)
            return status;
        if (header.headerBytes > 7 && reader->seek(header.headerBytes - 7, ByteReader::Whence::current) != 0)
            return SegmentEnd;
        bytes = header.payloadBytes;
        // A stream whose segments change their rate or channels part-way: the decoder set up
        // for the first would decode the new ones as if they were still at the old rate.
        if (m_layoutSettled && (header.sampleRate != m_adtsRate || header.channels != m_adtsChannels)) {
            logMessage("AAC decoder: the stream goes on at " + std::to_string(header.sampleRate) + " Hz, " +
                           std::to_string(header.channels) + " channels, from " + std::to_string(m_adtsRate) +
                           " Hz, in " + m_shownLocation,
                       Util::LogWarning);
            if (!m_createDecoder(false, adtsAudioSpecificConfig(header), header.sampleRate, header.channels))
                return SegmentFailed;
            m_adtsRate = header.sampleRate;
            m_adtsChannels = header.channels;
            m_rateAsked = false;
        }
    } else {
        while (isFragmented && m_packetIndex >= m_packets.size()) {
            // What is left of the last fragment's media (padding, other tracks) is passed over.
            if (m_fragmentBytesLeft > 0 && reader->seek(m_fragmentBytesLeft, ByteReader::Whence::current) != 0)
                return SegmentEnd;
            Mp4Fragment fragment;
            const int status = readMp4Fragment(*reader, fragment);
            if (status != SegmentOk)
                return status;
            if (fragment.dataStart != reader->tell())
                logMessage("AudioFileM4aLoader: fragment data is not where its header puts it in " + m_shownLocation,
                           Util::LogError);
            if (fragment.newMovie && !m_takeMovie(fragment.movie))
                return SegmentFailed;
            m_packets = std::move(fragment.packets);
            m_fragmentBytesLeft = fragment.mediaBytes;
            m_packetIndex = 0;
        }
        if (m_packetIndex >= m_packets.size())
            return SegmentEnd;
        bytes = m_packets[m_packetIndex].bytes;
        tableFrames = m_packets[m_packetIndex].frames;
        if (isFragmented && std::int64_t(bytes) > m_fragmentBytesLeft) {
            m_packetIndex = m_packets.size();
            return SegmentBadFragment;
        }
        ++m_packetIndex;
    }
    if (m_packetBuffer.size() < bytes)
        m_packetBuffer.resize(bytes);
    if (bytes > 0 && !reader->readFully(m_packetBuffer.data(), bytes))
        return SegmentEnd;
    m_fragmentBytesLeft -= bytes;
    // An empty packet would tell the decoder the stream has ended.
    if (bytes == 0)
        return SegmentBadData;
    frames = m_decoder->decode(m_packetBuffer.data(), bytes, m_decoded);
    if (frames < 0) {
        logMessage(std::string(isAdts ? "AAC decoder: undecodable ADTS frame " : "AAC decoder: error ") +
                       (frames == FfmpegPacketDecoder::BadData ? "bada" : "fail") + " in file " + m_shownLocation,
                   Util::LogError);
        const int status = frames == FfmpegPacketDecoder::BadData ? SegmentBadData : SegmentFailed;
        frames = 0;
        return status;
    }
    // The first packet settles the layout every block is strided by.
    if (!m_layoutSettled) {
        m_adoptDecodedLayout();
        m_layoutSettled = true;
    }
    // A packet plays for the frames its table gives it: the last one of a file ends before
    // the encoder's padding. Only where the table counts frames at the decoded rate (SBR
    // doubles the output of a table kept at the core rate).
    if (tableFrames > 0 && tableFrames < frames && m_decoder->sampleRate() == m_tableRate)
        frames = tableFrames;
    // Whether the output follows the packet's rate is asked before the converted stretch's
    // end is decided: a stretch converted at that very rate (refused before, under another
    // decoder) ends before a followed packet too.
    const std::uint32_t decodedRate = m_decoder->sampleRate();
    m_followsPacket = decodedRate > 0 && decodedRate != m_deliveredRate && !std::exchange(m_rateAsked, true) &&
                      followsRateChange && (*followsRateChange)(decodedRate);
    // A converted stretch ends where a packet is followed, comes at another rate than the one
    // the stretch took (the stream back at the delivered rate, or on at a third) or with other
    // channels (the converters are made again for them): what the converter still holds goes
    // out first, as a block of its own, so it is heard where it belongs and at the rate
    // delivered so far, and the packet follows as the next block.
    if (m_rateFollower.holding() && (m_followsPacket || decodedRate != m_rateFollower.inputRate() ||
                                     m_decoder->channels() != m_rateFollower.channels())) {
        m_heldPacket.swap(m_decoded);
        const std::int64_t tail = m_drainedTail();
        if (tail > 0) {
            m_heldFrames = frames;
            frames = tail;
            return SegmentOk;
        }
        m_decoded.swap(m_heldPacket);
    }
    return m_deliverDecoded(frames);
}

int AudioFileM4aLoader::m_deliverDecoded(std::int64_t& frames)
{
    // Blocks at another rate than the ones delivered so far: the output plays them at their
    // own rate where it can follow the change, as it does between tracks; else they are
    // brought to the rate it plays, after the table's trim (the converter gives its frames in
    // runs of its own, which no packet's count describes).
    const std::uint32_t decodedRate = m_decoder->sampleRate();
    if (std::exchange(m_followsPacket, false)) {
        m_deliveredRate = decodedRate;
        m_rateFollower.clear();
        m_rateChangesHere(decodedRate);
    }
    if (decodedRate > 0 && decodedRate != m_deliveredRate &&
        !m_rateFollower.convert(m_decoded, frames, m_decoder->channels(), decodedRate, m_deliveredRate)) {
        frames = 0;
        return SegmentFailed;
    }
    m_takeDecoded(frames, m_decoder->channels());
    return SegmentOk;
}

void AudioFileM4aLoader::m_takeDecoded(std::int64_t frames, std::uint32_t have)
{
    // The block carries `channels` values per frame whatever the decoder made of this packet.
    const std::uint32_t want = std::max(channels, 1u);
    if (have == want) {
        m_doubleBlock.assign(m_decoded.begin(), m_decoded.end());
    } else {
        m_doubleBlock.assign(std::size_t(frames) * want, 0.0);
        const std::uint32_t common = std::min(have, want);
        for (std::int64_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < common; ++c)
                m_doubleBlock[std::size_t(f) * want + c] = m_decoded[std::size_t(f) * have + c];
    }
}

std::int64_t AudioFileM4aLoader::m_drainedTail()
{
    // A stream that ends while its blocks are brought to the delivered rate ends with what the
    // converters still hold: without it the last milliseconds of the stream are never heard.
    const std::uint32_t have = m_rateFollower.channels();
    std::int64_t frames = 0;
    if (!m_rateFollower.drain(m_decoded, frames) || frames <= 0)
        return 0;
    m_takeDecoded(frames, have);
    return frames;
}

std::int64_t AudioFileM4aLoader::m_decodeBlock()
{
    bool retried = false;
    while (true) {
        std::int64_t frames = 0;
        const int status = m_decodePacket(frames);
        if (status == SegmentOk && frames > 0)
            return frames;
        if (status == SegmentOk) {
            // The decoder held the packet's frames back; the next packet brings them.
            if (abortRequested.load())
                return 0;
            continue;
        }
        if (status == SegmentEnd)
            return m_drainedTail();
        // One damaged packet is passed over; a second in a row ends the read.
        if (status == SegmentBadData && !retried) {
            retried = true;
            continue;
        }
        logMessage("Error reading M4A file " + m_shownLocation + " : " + std::to_string(status), Util::LogError);
        return status;
    }
}

std::int64_t AudioFileM4aLoader::seek(std::int64_t frame, bool direct)
{
    (void)direct;
    if (isAdts || isFragmented || frame < 0 || !reader || !m_decoder || frame >= totalFrames)
        return -1;
    std::int64_t before = 0;
    std::int64_t offset = 0;
    std::size_t index = 0;
    for (; index < m_packets.size(); ++index) {
        if (frame < before + m_packets[index].frames)
            break;
        before += m_packets[index].frames;
        offset += m_packets[index].bytes;
    }
    if (index >= m_packets.size())
        return -1;
    if (reader->seek(m_dataOffset + offset, ByteReader::Whence::start) != 0)
        return -1;
    m_packetIndex = index;
    m_dropBlock();
    m_heldFrames = -1;
    m_followsPacket = false;
    m_rateFollower.clear();
    if (!m_decoder->reset())
        return -1;
    std::int64_t frames = 0;
    if (m_decodePacket(frames) != SegmentOk || frames <= 0)
        return -1;
    // The packet is decoded without the ones before it, as the decoder starts it afresh.
    m_blockReady(frames, std::min(frame - before, frames));
    return frame;
}

}  // namespace Corvelane::Audio
