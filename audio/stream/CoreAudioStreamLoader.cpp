// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/CoreAudioStreamLoader.h"

#include <array>
#include <cstdio>
#include <limits>

#include "audio/source/AudioFormatNames.h"
#include "audio/source/LocationText.h"
#include "audio/stream/StreamFailure.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// Plays a network stream by feeding the bytes of a URL reader to FFmpeg and leaving the decoding
// to FfmpegDecoderSource. CoreAudioStreamLoader::open decides whether the stream is live, opens
// the file on byteStream and hands it to the base class. Endless serves both as the reader length
// that means live and as the frame count of a live stream, whose unknownLength then makes seek
// refuse. close and interruptRead act on the same byteStream that open used.
constexpr std::int64_t Endless = std::numeric_limits<std::int64_t>::max();

// The header search reads at most this much of a stream before it gives up.
constexpr std::int64_t HeaderSearchBytes = 1920 * 1024;

// Stream types FFmpeg's demuxers and decoders of this build read, beside the four MPEG-4
// and AAC types every stream source takes.
constexpr std::array<const char*, 18> DecodableTypes = {
    "audio/mpeg",   "audio/mpeg3",  "audio/mp3",      "audio/x-mp3",  "audio/x-mpeg",  "audio/x-aac",
    "audio/m4a",    "audio/x-m4a",  "audio/3gpp",     "audio/3gpp2",  "audio/wav",     "audio/x-wav",
    "audio/wave",   "audio/vnd.wave", "audio/aiff",   "audio/x-aiff", "audio/x-caf",   "audio/ac3"};

// The extension of the address's last name, before any query, in its own case.
std::string addressExtension(const std::string& address)
{
    // The query goes first so that a dot inside it does not count: "/live.mp3?x=a.b" gives "mp3".
    // An address without a dot comes back whole, less its query.
    const std::string path = address.substr(0, address.find('?'));
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

}  // namespace

CoreAudioStreamLoader::CoreAudioStreamLoader(const std::string& location, std::int32_t maxChannels,
                                             const std::string& postData, bool endlessStream,
                                             const std::string& streamMimeType)
    : FfmpegDecoderSource(location, maxChannels, postData, endlessStream), mimeType(streamMimeType)
{
}

CoreAudioStreamLoader::~CoreAudioStreamLoader()
{
    if (needsRelease)
        release();
}

bool CoreAudioStreamLoader::supportsMimeType(const std::string& type)
{
    if (type == "audio/mp4" || type == "video/mp4" || type == "audio/aac" || type == "audio/aacp")
        return true;
    for (const char* known : DecodableTypes)
        if (type == known)
            return true;
    return false;
}

bool CoreAudioStreamLoader::open(const std::string& openLocation)
{
    // A reader set beforehand is used as it is, and then neither the address nor the post data
    // opens another one.
    if (!byteStream)
        byteStream = std::make_shared<File::UrlReader>(openLocation, postData);
    std::shared_ptr<File::UrlReader> stream = byteStream;
    // The probe's verdict holds even when a short live answer has already ended.
    const bool live = endlessStream || stream->length() == Endless;

    Platform::FfmpegAudioFile::ByteSource source{byteSourceOf(stream, !live), {}, HeaderSearchBytes};
    std::string error;
    auto file = Platform::FfmpegAudioFile::open(std::move(source), error);
    if (!file) {
        logMessage("CoreAudioStreamLoader: error " + error + " decoding stream header for URL: " +
                       shownLocation(openLocation), 3);
        File::noteUndecodableStream(openLocation, *stream);
        return false;
    }
    // The packet size has to be read before the move, which leaves `file` empty.
    m_packetFrames = file->info().packetFrames;
    if (!m_adoptFile(std::move(file), error))
        return false;
    // These are set after m_adoptFile, so nothing it stores about the length can replace them.
    if (live) {
        totalFrames = Endless;
        unknownLength = true;
    }
    return true;
}

void CoreAudioStreamLoader::close()
{
    // The decoder is closed before the byte stream it reads from.
    FfmpegDecoderSource::close();
    if (byteStream)
        byteStream->close();
}

void CoreAudioStreamLoader::interruptRead()
{
    if (byteStream)
        byteStream->interrupt();
}

std::string CoreAudioStreamLoader::formatName() const
{
    if (m_file) {
        const auto& info = m_file->info();
        const std::string& container = info.containerName;
        if (container == "mp3")
            return "MP3";
        if (container == "wav")
            return "WAVE";
        // FFmpeg names its uncompressed codecs with a "pcm_" prefix, such as pcm_s16be. Any other
        // codec in this container is shown as AIFF-C.
        if (container == "aiff")
            return info.codecName.rfind("pcm_", 0) == 0 ? "AIFF" : "AIFF-C";
        // FFmpeg's name for the MPEG-4 container is a list of several names, so "mp4" is searched
        // for inside it. Containers not handled here fall through to the address's extension.
        if (container == "aac" || container.find("mp4") != std::string::npos)
            return mpeg4AudioFormatName(info.codecName, info.codecProfile, "M4A");
    }
    return addressExtension(location);
}

std::int64_t CoreAudioStreamLoader::seek(std::int64_t frame, bool direct)
{
    if (unknownLength || frame < 0)
        return -1;
    // Rounds down to the start of a packet: with 1152 frames a packet, frame 3000 becomes 3000 -
    // 696 = 2304. With an unknown packet size of 0 the frame is passed on unchanged.
    const std::int64_t packetStart = m_packetFrames > 0 ? frame - frame % m_packetFrames : frame;
    return FfmpegDecoderSource::seek(packetStart, direct);
}

}  // namespace Corvelane::Audio
