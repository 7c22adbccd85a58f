#include "audio/loaders/AudioFileReader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "audio/source/LocationText.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// What FFmpeg reads for us here. FLAC, Ogg, Monkey's Audio, WavPack, DSD, disc images, cue
// sheets and CAF have sources of their own or are not offered.
constexpr std::array<std::string_view, 11> ReadableExtensions = {"aac", "adts", "aif", "aifc", "aiff", "m4a",
                                                                 "mp3", "mp4", "wav", "wave", "m4p"};

}  // namespace

AudioFileReader::AudioFileReader(const std::string& location, std::int32_t maxChannels, const std::string& postData)
    : FfmpegDecoderSource(location, maxChannels, postData, false)
{
}

AudioFileReader::~AudioFileReader()
{
    if (needsRelease)
        release();
}

bool AudioFileReader::supportsExtension(const std::string& location)
{
    const std::string ext = Util::fileExtension(location);
    return !ext.empty() && std::find(ReadableExtensions.begin(), ReadableExtensions.end(), ext) != ReadableExtensions.end();
}

bool AudioFileReader::open(const std::string& openLocation)
{
    const std::string path = Util::fileUrlToPath(openLocation);
    if (path.empty() || !m_openFile(path))
        return false;
    if (fileInfo && bitRate)
        fileInfo->bitrate = std::int32_t(bitRate);
    return true;
}

std::string AudioFileReader::formatName() const
{
    if (!m_file)
        return AudioFileLoader::formatName();
    const auto& info = m_file->info();
    const std::string& container = info.containerName;
    const std::string ext = Util::fileExtension(location);
    if (container == "aiff")
        return ext == "aifc" ? "AIFF-C" : "AIFF";
    if (container == "wav")
        return "WAVE";
    if (container == "mp3")
        return "MP3";
    if (container.find("mp4") != std::string::npos || container.find("m4a") != std::string::npos) {
        if (info.codecName == "alac")
            return "Apple Lossless";
        if (info.codecName == "aac") {
            switch (info.codecProfile) {
            case 4:  // HE-AAC
                return "HE-AAC";
            case 28:  // HE-AAC v2
                return "HE-AAC V2";
            case 22:  // AAC LD
                return "AAC LD";
            default:
                return "AAC";
            }
        }
        return "M4A";
    }
    if (container == "aac")
        return "AAC";
    return AudioFileLoader::formatName();
}

}  // namespace Corvelane::Audio
