// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a source for its output device: the format check, the folder cover, the channel
// map, the float output description and the polarity.

#include <algorithm>
#include <vector>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/source/AudioFileLoader.h"
#include "audio/source/PcmLimits.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// A folder image larger than this is not a cover.
constexpr off_t MaxCoverBytes = 32 * 1024 * 1024;

// The speaker position of the centre in masks and device channel maps.
constexpr std::size_t CentreSpeaker = 2;

// Reads a regular file of bounded size. A FIFO, a device or a directory named like a cover
// would block or never end, so only regular files are read (after following links), and
// the open itself never waits.
bool readCover(const std::string& path, std::vector<std::uint8_t>& data)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxCoverBytes;
    if (ok) {
        data.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        data.resize(done);
        ok = done > 0;
    }
    ::close(fd);
    if (!ok)
        data.clear();
    return ok;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void AudioFileLoader::m_fillFolderCover()
{
    if (!fileInfo || !fileInfo->coverImage.empty() || fileInfo->path.empty())
        return;
    const std::string& path = fileInfo->path;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = path.substr(0, slash);
    std::vector<std::string> candidates = {folder + ".jpg", folder + "/folder.jpg", folder + "/cover.jpg",
                                           folder + "/front.jpg"};
    for (const std::string& candidate : candidates) {
        if (!exists(candidate))
            continue;
        // The first candidate that exists is the cover, readable or not.
        readCover(candidate, fileInfo->coverImage);
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string ext = Util::dottedExtension(name);
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
            readCover(folder + "/" + name, fileInfo->coverImage);
            break;
        }
    }
    ::closedir(dir);
}

bool AudioFileLoader::openForDevice()
{
    if (!open(location))
        return false;
    // Formats that no slot could hold are refused here, before anything is sized from them.
    // DSD sources (one bit per sample) count their rate in bits and may go past the PCM bound.
    const std::uint32_t rateBound = bitsPerSample == 1 ? 100000000 : MaxPcmSampleRate;
    std::string refusal;
    if (outputBits == 0 || bitsPerSample > 64)
        refusal = std::to_string(bitsPerSample) + " bits per sample";
    else if (sampleRate == 0 || sampleRate > rateBound)
        refusal = "a sample rate of " + std::to_string(sampleRate) + " Hz";
    else if (channels == 0 || channels > MaxSourceChannels)
        refusal = std::to_string(channels) + " channels";
    else if (totalFrames < 0)
        refusal = "a negative length";
    if (!refusal.empty()) {
        logMessage("AudioFileLoader: refused " + loggableLocation() + ": " + formatName() + " with " + refusal, 3);
        return false;
    }
    m_fillFolderCover();

    processingRate = sampleRate;
    deviceChannels = channels == 1 ? 2 : channels;

    const std::size_t entries = std::max({std::size_t(channels), std::size_t(decodedChannels), std::size_t(deviceChannels)});
    channelMap.assign(entries, -1);
    const auto& deviceMap = device.channelMap;
    auto deviceChannelAt = [&](std::size_t position) -> std::int32_t {
        if (position >= deviceMap.size())
            return -1;
        const std::int32_t channel = deviceMap[position];
        return std::uint32_t(channel) < device.channelCount ? channel : -1;
    };
    if (channels == 1) {
        // A mono source has no speaker of its own, whatever its mask names (encoders write
        // the centre or nothing): it plays on the centre of a device that has one and on
        // both front speakers of any other, which the sources' mono copy fills. A device
        // whose map lacks a front speaker (a two-channel map of centre and right) plays it
        // on those of the front and centre speakers it has; one whose map names none of
        // them, on its first two channels.
        const std::int32_t centre = deviceChannelAt(CentreSpeaker);
        const std::int32_t left = deviceChannelAt(0);
        const std::int32_t right = deviceChannelAt(1);
        if (device.channelCount > 2 && centre >= 0) {
            channelMap[0] = centre;
        } else if (left >= 0 && right >= 0) {
            channelMap[0] = left;
            channelMap[1] = right;
        } else {
            std::vector<std::int32_t> present;
            for (const std::int32_t speaker : {left, centre, right})
                if (speaker >= 0) present.push_back(speaker);
            if (present.empty()) {
                for (std::uint32_t channel = 0; channel < std::min<std::uint32_t>(device.channelCount, 2); ++channel)
                    present.push_back(std::int32_t(channel));
            }
            for (std::size_t i = 0; i < present.size() && i < 2; ++i) channelMap[i] = present[i];
        }
    } else {
        unsigned bit = 0;
        for (std::uint32_t i = 0; i < channels; ++i) {
            while (bit < 64 && !(channelMask & (1ull << bit)))
                ++bit;
            if (bit >= 64)
                break;
            channelMap[i] = deviceChannelAt(bit);
            ++bit;
        }
    }

    outputBits = bitsPerSample;
    outputRate = deliveryRate = processingRate;
    endFrame = totalFrames;

    // Without a length of its own the source's count is only a marker, which the tag record
    // must not take for the track's length: it stays unknown there (0).
    if (fileInfo) {
        Tags::TrackFileInfo& tags = *fileInfo;
        const std::int64_t known = unknownLength ? 0 : totalFrames;
        if (tags.totalFrames == 0) {
            tags.totalFrames = std::uint64_t(std::max<std::int64_t>(known, 0));
            tags.originalSampleRate = nativeSampleRate;
            tags.sampleRate = sampleRate;
            tags.bitsPerSample = bitsPerSample;
            tags.channels = channels;
            tags.duration = double(known) / double(sampleRate);
            tags.fileType = formatName();
        }
        if (tags.duration == 0.0)
            tags.duration = double(known) / double(sampleRate);
    }

    outputFormat.formatTag = 0xFFFE;
    outputFormat.channels = std::uint16_t(decodedChannels);
    outputFormat.sampleRate = outputRate;
    outputFormat.blockAlign = std::uint16_t(4 * decodedChannels);
    outputFormat.bitsPerSample = 32;
    outputFormat.validBits = 32;
    outputFormat.setSubFormat(StreamFormat::kSubFormatFloat);
    outputFormat.flags = 0;

    polarityInverted = false;
    if (Util::UserDefaults::getInteger("InvertPolarityByTrackComment") != 0 && fileInfo && fileInfo->comment &&
        fileInfo->comment->find("INVERTPOLARITY") != std::string::npos)
        polarityInverted = true;
    if (device.settings.invertPolarity)
        polarityInverted = !polarityInverted;

    converterKind = std::int32_t(device.settings.processing.srcModel);
    return true;
}

}  // namespace Corvelane::Audio
