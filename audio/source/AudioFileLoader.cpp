// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/AudioFileLoader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <sys/mman.h>

#include "audio/source/LocationText.h"
#include "audio/source/PlayBuffer.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

ProcessingChain::~ProcessingChain()
{
    // The lists alias each other's blocks, all of them among the mapped ones.
    for (const auto& [block, bytes] : mappedBlocks)
        unmapPlayPages(block, bytes);
}

// Returns null when the mapping fails, and the block stays owned by the chain, so callers never
// unmap it themselves.
void* ProcessingChain::mapBlock(std::size_t bytes)
{
    const std::size_t page = 4096;
    // Rounds up to whole pages: 5000 bytes become 8192. A request for 0 bytes counts as 1 and
    // still gets one page of 4096.
    const std::size_t whole = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    void* block = mapPlayPages(whole);
    // Only blocks that were really mapped are recorded, so the destructor and releasePages() never
    // meet a null address.
    if (block)
        mappedBlocks.emplace_back(block, whole);
    return block;
}

void ProcessingChain::releasePages()
{
    // Only the page contents go; the list and the bookkeeping fields, such as silent and
    // processWrittenTo, keep their values.
    for (const auto& [block, bytes] : mappedBlocks)
        ::madvise(block, bytes, MADV_DONTNEED);
}

// A negative maxChannels is raised to 0 before the cast, since -1 as an unsigned count would be
// 4294967295.
AudioFileLoader::AudioFileLoader(const std::string& location_, std::int32_t maxChannels, const std::string& postData_,
                                 bool endlessStream_)
    : location(location_),
      processChannels(std::uint32_t(std::max(maxChannels, 0))),
      decodedChannels(std::uint32_t(std::max(maxChannels, 0))),
      postData(postData_),
      endlessStream(endlessStream_)
{
    fileInfo = std::make_shared<Tags::TrackFileInfo>(Util::fileUrlToPath(location));
}

AudioFileLoader::~AudioFileLoader()
{
    // Skipped when release() has already run. The derived part is gone by now, so the
    // interruptRead() inside m_baseClose() is the empty base version; a source that needs its own
    // must have been closed before this point.
    if (needsRelease) {
        m_baseClose();
        fileInfo.reset();
        location.clear();
        needsRelease = false;
    }
}

void AudioFileLoader::m_baseClose()
{
    // The exchange lets only the first call do the shutdown; later calls just drop the two
    // pointers again. The flag is set before the wake-ups below, so a task that wakes can already
    // see it.
    if (!abortRequested.exchange(true)) {
        {
            // The count changes under the mutex so that a waiter which has checked it but not yet
            // gone to sleep cannot miss the notification.
            std::lock_guard<std::mutex> lock(bufferSemaphore.mutex);
            bufferSemaphore.count = INT_MAX;
        }
        bufferSemaphore.condition.notify_all();
        // Must come before the wait: a task stuck in a blocking read would otherwise never finish,
        // and the wait would not return.
        interruptRead();
        if (m_taskStarted && taskFinished.valid())
            taskFinished.wait();
    }
    // The chain is freed when the last source sharing it lets go.
    chain.reset();
    // Dropped only after the wait above, as the loading task may use it until it ends.
    outputConverter.reset();
}

void AudioFileLoader::close()
{
    m_baseClose();
}

void AudioFileLoader::release()
{
    // Goes through the virtual close(), so a derived source can shut down its own part while it
    // still exists. Clearing needsRelease afterwards keeps the destructor from repeating the work.
    close();
    fileInfo.reset();
    location.clear();
    needsRelease = false;
}

std::uint32_t reportedKbitRate(double bitsPerSecond)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (!(bitsPerSecond > 1000))
        return 0;
    // The factor is 1/8000, so the rounding counts steps of 8 kbit/s: 1411200 gives 176.4, then
    // 176, then 1408. An input of 3000 gives 0.375 and so still reports 0.
    return std::uint32_t(std::llround(bitsPerSecond * 0.000125)) * 8;
}

std::string AudioFileLoader::formatName() const
{
    std::string ext = Util::fileExtension(location);
    // The cast matters for non-ASCII bytes: std::toupper is undefined for negative values other
    // than EOF.
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

std::string AudioFileLoader::loggableLocation() const
{
    return shownLocation(location);
}

Data::TrackSourceInfo AudioFileLoader::trackSourceInfo() const
{
    Data::TrackSourceInfo info;
    info.location = location;
    info.fileType = formatName();
    // Without a length of its own the source's count is only a marker: the tag reader's count
    // of the frames is the length, and without one the length stays unknown (0).
    const bool marker = unknownLength && !rangeSet;
    // The tag reader's count is capped at INT64_MAX, so a huge value cannot turn negative in the
    // signed result.
    const std::int64_t knownFrames =
        !marker ? totalFrames : fileInfo ? std::int64_t(std::min<std::uint64_t>(fileInfo->totalFrames, INT64_MAX)) : 0;
    // A positive duration from the tags wins over the computed one. The division is guarded
    // against a zero rate; with neither available, totalTime keeps its default.
    if (fileInfo && fileInfo->duration > 0)
        info.totalTime = fileInfo->duration;
    else if (sampleRate)
        info.totalTime = double(knownFrames) / double(sampleRate);
    info.lengthFrames = knownFrames;
    info.sampleRate = std::int32_t(nativeSampleRate);
    info.bitdepth = std::int32_t(bitsPerSample);
    info.audioChannels = std::int32_t(channels);
    info.bitrate = std::int32_t(bitRate);
    if (fileInfo) {
        const Tags::TrackFileInfo& tags = *fileInfo;
        info.trackNumber = tags.trackNumber;
        info.trackCount = tags.trackTotal;
        info.discNumber = tags.discNumber;
        info.discCount = tags.discTotal;
        const Tags::SortableName title = tags.titleOrFileStem();
        info.title = title.name;
        info.sortTitle = title.sortName;
        if (tags.album)
            info.album = Data::AlbumTitle{tags.album->name, tags.album->sortName};
        info.artists = tags.artists;
        info.composer = tags.composer;
        info.conductor = tags.conductor;
        info.ensemble = tags.ensemble;
        info.soloist = tags.soloist;
        info.albumArtists = tags.albumArtists;
        info.grouping = tags.grouping;
        info.genre = tags.genre;
        info.pictureData = tags.coverImage;
        info.instrument = tags.instrument;
        info.period = tags.period;
        info.style = tags.style;
        info.rating = tags.rating;
        info.albumRating = tags.albumRating;
        info.comment = tags.comment;
        info.bpm = tags.bpm;
        info.mbid = tags.musicBrainzTrackId;
        info.isrc = tags.isrc;
        info.year = tags.year;
        info.releaseDate = tags.releaseDate;
        info.replayGain = tags.trackGain;
        info.replayGainPeak = tags.trackPeak;
        info.loudnessDR = tags.dynamicRangeR128;
        info.drRating = tags.dynamicRangeDr;
        info.albumReplayGain = tags.albumGain;
        info.albumReplayGainPeak = tags.albumPeak;
        info.albumLoudnessDR = tags.albumDynamicRangeR128;
        info.albumDrRating = tags.albumDynamicRangeDr;
        info.mqa = std::int32_t(mqaKind);
    }
    info.iTunesPersistentID = iTunesPersistentID;
    info.startFrame = std::uint64_t(startFrame);
    // With an unknown length this equals startFrame, an empty range that applyTrackSourceInfo()
    // ignores, so passing the info back does not cut the track to nothing.
    info.lastFrame = std::uint64_t(marker ? startFrame + knownFrames : endFrame);
    return info;
}

void AudioFileLoader::applyTrackSourceInfo(const Data::TrackSourceInfo& info)
{
    // Accepts only a non-empty range that lies inside the source and is smaller than the whole.
    // With 1000 frames, 200 to 700 is taken and leaves totalFrames at 500, while 0 to 1000 changes
    // nothing. totalFrames must already be known, because at 0 no range passes.
    if (info.lastFrame > info.startFrame && std::int64_t(info.lastFrame) <= totalFrames && info.lastFrame <= INT64_MAX &&
        (info.startFrame != 0 || std::int64_t(info.lastFrame) < totalFrames)) {
        startFrame = std::int64_t(info.startFrame);
        endFrame = std::int64_t(info.lastFrame);
        totalFrames = endFrame - startFrame;
        rangeSet = true;
    }
    preview = info.sample;
    if (!fileInfo)
        fileInfo = std::make_shared<Tags::TrackFileInfo>();
    // Overwrites only the tags assigned below; others, such as the conductor or the cover image,
    // keep what fileInfo held before.
    Tags::TrackFileInfo& tags = *fileInfo;
    tags.title = Tags::SortableName{info.title, info.sortTitle};
    if (info.album)
        tags.album = Tags::SortableName{info.album->title, info.album->sortTitle};
    else
        tags.album.reset();
    tags.artists = info.artists;
    tags.composer = info.composer;
    tags.originalSampleRate = tags.sampleRate = std::uint32_t(std::max(info.sampleRate, 0));
    tags.bitsPerSample = std::uint32_t(std::max(info.bitdepth, 0));
    tags.bitrate = std::max(info.bitrate, 0);
    tags.duration = info.totalTime;
    tags.albumArtists = info.albumArtists;
    tags.grouping = info.grouping;
    tags.genre = info.genre;
    tags.comment = info.comment;
    tags.trackNumber = info.trackNumber;
    tags.trackTotal = info.trackCount;
    tags.discNumber = info.discNumber;
    tags.discTotal = info.discCount;
    tags.year = info.year;
    tags.trackGain = info.replayGain;
    tags.trackPeak = info.replayGainPeak;
    tags.dynamicRangeR128 = info.loudnessDR;
    tags.dynamicRangeDr = info.drRating;
    tags.albumGain = info.albumReplayGain;
    tags.albumPeak = info.albumReplayGainPeak;
    tags.albumDynamicRangeR128 = info.albumLoudnessDR;
    tags.albumDynamicRangeDr = info.albumDrRating;
    tags.bpm = info.bpm;
    iTunesPersistentID = info.iTunesPersistentID;
}

bool AudioFileLoader::prepareConversion()
{
    // Uses the device's channel count as it stands on entry; the speaker bound further down
    // changes deviceChannels alone. That bound counts the set bits of the bitmap, so 0x3 allows
    // two channels.
    outputChannels = std::min(deviceChannels, processChannels);
    m_prepareDsdUpsampling();
    // Without DSD output the device's speakers bound the channels it gets.
    if (dsdOutputKind == 0)
        deviceChannels = std::min<std::uint32_t>(deviceChannels, std::uint32_t(__builtin_popcountll(device.channelBitmap)));
    return true;
}

void AudioFileLoader::setupMqa(bool)
{
    // No MQA decoder core exists here: every source is "not MQA" and keeps its processing.
    mqaDetected = false;
    // trackSourceInfo() reports this value as the track's mqa field.
    mqaKind = 0;
    mqaBits = bitsPerSample;
    processingEnabled = true;
}

void AudioFileLoader::setGainDb(double dB)
{
    gainDb = dB;
    // For a nonzero dB the stored value is derived from the linear gain, not from the argument:
    // with gain 0.5 it becomes about -6.02. So gain has to be set before this call, which does not
    // change it. The check for a positive gain keeps the logarithm finite.
    if (dB != 0 && gain > 0)
        gainDb = 20 * std::log10(gain);
}

}  // namespace Corvelane::Audio
