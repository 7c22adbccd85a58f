// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileReader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "audio/loaders/Mp3Length.h"
#include "audio/source/AudioFormatNames.h"
#include "audio/source/LocationText.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// What FFmpeg reads for us here. FLAC, Monkey's Audio, WavPack, DSD, disc images, cue sheets
// and CAF have sources of their own or are not offered; Ogg files come here from the factory
// when their content is not FLAC.
constexpr std::array<std::string_view, 11> ReadableExtensions = {"aac", "adts", "aif", "aifc", "aiff", "m4a",
                                                                 "mp3", "mp4", "wav", "wave", "m4p"};

// Frames per block of the WAVE decoder.
constexpr std::uint32_t WaveBlockFrames = 16384;

}  // namespace

AudioFileReader::AudioFileReader(const std::string& location, std::int32_t maxChannels, const std::string& postData)
    : FfmpegDecoderSource(location, maxChannels, postData, false)
{
}

AudioFileReader::~AudioFileReader()
{
    // Released while m_wave and this class's overrides still exist.
    if (needsRelease)
        release();
}

// Goes by the extension alone; open() judges the file by its content.
bool AudioFileReader::supportsExtension(const std::string& location)
{
    const std::string ext = Util::fileExtension(location);
    return !ext.empty() && std::find(ReadableExtensions.begin(), ReadableExtensions.end(), ext) != ReadableExtensions.end();
}

// Expects a layout that probeWaveFile() has filled and found decodable. When the file cannot be
// opened, the format fields stay untouched.
bool AudioFileReader::m_openWave(const std::string& path, const WaveLayout& layout)
{
    m_wave = WaveFile::open(path, layout);
    if (!m_wave)
        return false;
    sampleRate = nativeSampleRate = layout.sampleRate;
    channels = layout.channels;
    channelMask = layout.channelMask;
    bitsPerSample = layout.validBits;
    totalFrames = m_wave->totalFrames();
    unknownLength = false;
    const double seconds = double(totalFrames) / double(layout.sampleRate);
    // A file without frames lasts 0 seconds, and its rate would be a division by zero. Otherwise
    // 1764000 bytes over 10 seconds, for example, make 1411200 bits per second before
    // reportedKbitRate() converts them.
    if (seconds > 0)
        bitRate = reportedKbitRate(double(layout.dataBytes) * 8.0 / seconds);
    // At most one of the two flags is set; integer samples leave both false.
    m_floatSamples = layout.coding == WaveLayout::Coding::Float && layout.containerBits == 32;
    m_doubleSamples = layout.coding == WaveLayout::Coding::Float && layout.containerBits == 64;
    // The valid bits count here, not the container's: 24-bit samples stored in 32-bit containers
    // give 24.
    m_scaleBits = layout.validBits;
    m_integerBlocksDirect = true;
    m_dropBlock();
    return true;
}

// Chooses between two decoders: m_wave for WAVE files the probe finds decodable, the base class's
// FFmpeg file for the rest. Decoding, seeking and formatName() later choose by whether m_wave is
// set.
bool AudioFileReader::open(const std::string& openLocation)
{
    // The text of an earlier refusal must not outlive a new attempt.
    m_openError.clear();
    const std::string path = Util::fileUrlToPath(openLocation);
    if (path.empty())
        return false;
    m_container = sniffContainer(path);
    WaveLayout layout;
    std::string error;
    const WaveProbe probe = probeWaveFile(path, layout, error);
    // A refused WAVE file is not offered to FFmpeg either; the probe's reason is kept in
    // m_openError and logged.
    if (probe == WaveProbe::Refused) {
        m_openError = error;
        logMessage("AudioFileReader: " + error + ": " + shownLocation(openLocation), 3);
        return false;
    }
    if (probe == WaveProbe::Decodable) {
        if (!m_openWave(path, layout))
            return false;
    } else if (!m_openFile(path)) {
        return false;
    } else if (m_file->info().containerName == "mp3") {
        // The demuxer's length counts the encoder's delay and padding, or is a guess from the
        // bit rate: the frame headers give the length the decoder really delivers.
        const std::int64_t exact = mp3ExactFrames(path);
        // When the headers give no usable count, the demuxer's length stands.
        if (exact > 0) {
            totalFrames = exact;
            unknownLength = false;
        }
    }
    // Runs after either decoder has been set up; an unknown rate (0) leaves the value in fileInfo
    // alone.
    if (fileInfo && bitRate)
        fileInfo->bitrate = std::int32_t(bitRate);
    return true;
}

void AudioFileReader::close()
{
    FfmpegDecoderSource::close();
    // With m_wave gone, later calls fall through to the base class.
    m_wave.reset();
}

std::int64_t AudioFileReader::m_decodeBlock()
{
    const std::int64_t frames =
        m_wave ? m_wave->read(WaveBlockFrames, m_intBlock, m_floatBlock, m_doubleBlock) : FfmpegDecoderSource::m_decodeBlock();
    // Only negative results are logged; 0 passes through silently, and the caller gets the value
    // unchanged in both cases.
    if (frames < 0)
        logMessage("Audio file reader: fatal error " + std::to_string(frames) + " reading file " + loggableLocation(), 3);
    return frames;
}

std::int64_t AudioFileReader::seek(std::int64_t frame, bool direct)
{
    if (!m_wave)
        return FfmpegDecoderSource::seek(frame, direct);
    // The block decoded at the old position goes first, even if the seek then fails and gives -1.
    m_dropBlock();
    return m_wave->seek(frame) ? frame : -1;
}

std::string AudioFileReader::formatName() const
{
    if (m_wave)
        return "WAVE";
    if (!m_file)
        return AudioFileLoader::formatName();
    const auto& info = m_file->info();
    const std::string& container = info.containerName;
    // The kind sniffed from the file's content is asked before FFmpeg's container name, which
    // decides only for kinds without a case here.
    switch (m_container) {
    case ContainerKind::Aiff:
        return "AIFF";
    case ContainerKind::AiffC:
        return "AIFF-C";
    case ContainerKind::Wave:
        return "WAVE";
    case ContainerKind::Mpeg4:
        return "MPEG-4";
    case ContainerKind::OggVorbis:
        return OggVorbisFormatName;
    case ContainerKind::OggOpus:
        return OpusFormatName;
    // Returns at once, so an Ogg file with other content never reaches the name tests below.
    case ContainerKind::OggOther:
        return AudioFileLoader::formatName();
    default:
        break;
    }
    if (container == "mp3")
        return "MP3";
    // FFmpeg names this demuxer with a comma-separated list that includes "mp4" and "m4a", so the
    // test searches the name instead of comparing it whole.
    if (container.find("mp4") != std::string::npos || container.find("m4a") != std::string::npos)
        return mpeg4AudioFormatName(info.codecName, info.codecProfile, "M4A");
    if (container == "aac")
        return "AAC";
    return AudioFileLoader::formatName();
}

}  // namespace Corvelane::Audio
