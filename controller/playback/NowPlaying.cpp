// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/NowPlaying.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/PlayingTexts.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/util/Base64.h"
#include "library/images/ImageRecord.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Reports what is playing in two steps: gatherNowPlaying copies the controller's state into a
// plain record, and nowPlayingJson writes that record out without touching the controller. The
// gathering step leaves streamingFavorite and the source's gain and MQA fields at their defaults,
// so they reach the JSON only if set on the record between the two calls. Optional members steer
// the writer: an absent value mostly means an absent key, not a null. The cover lookup stands
// apart and reads the library through the track's own database.
const char* serviceKey(Streaming::Service service)
{
    switch (service) {
    case Streaming::Service::Qobuz: return "qobuz";
    case Streaming::Service::HRA: return "hrastreaming";
    case Streaming::Service::TIDAL: return "tidal";
    }
    return "";
}

// Leaves out each key whose value is empty, and both when there is no album, so a reader must
// expect either one to be missing.
void writeAlbum(Data::JsonWriter& w, const char* idKey, const char* pictureKey, const std::optional<Data::Album>& album)
{
    if (!album)
        return;
    const std::string uri = album->itemUri();
    if (!uri.empty()) {
        w.Key(idKey);
        w.String(uri.c_str(), static_cast<rapidjson::SizeType>(uri.size()));
    }
    const std::string picture = albumPictureUri(*album);
    if (!picture.empty()) {
        w.Key(pictureKey);
        w.String(picture.c_str(), static_cast<rapidjson::SizeType>(picture.size()));
    }
}

void writeText(Data::JsonWriter& w, const char* key, const std::string& text)
{
    w.Key(key);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// The bound is checked here because the neighbour's index is used directly in trackAt; an index at
// or past the count gives no album.
std::optional<Data::Album> albumOf(PlayQueue& queue, std::optional<std::size_t> index)
{
    if (!index || *index >= queue.count())
        return std::nullopt;
    return queue.trackAt(*index).album();
}

}  // namespace

std::string albumPictureUri(const Data::Album& album)
{
    // The service is tested first, so a streaming album never gets a localdb address, even if it
    // carries a cover id.
    if (album.service) {
        if (!album.strmImageId.empty())
            return album.imageUrl(1280, 1280);
        if (!album.strmLargeImage.empty())
            return album.strmLargeImage;
        return album.strmSmallImage;
    }
    if (album.frontCoverImageId)
        return "localdb://image/" + std::to_string(*album.frontCoverImageId);
    return {};
}

std::string nowPlayingJson(NowPlayingInfo& info)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter w(buffer);
    w.StartObject();
    if (info.track) {
        Data::Track& track = *info.track;
        w.Key("track");
        // Only a streaming track gets its favourite flag from the record; a library track passes
        // nullopt here, and "favorite" below comes from its favoritedDate.
        track.toJson(w, false, true, track.service ? std::optional<bool>(info.streamingFavorite) : std::nullopt);
        writeAlbum(w, "prevAlbumId", "prevAlbumPictureUri", info.previousAlbum);
        writeAlbum(w, "nextAlbumId", "nextAlbumPictureUri", info.nextAlbum);
        if (track.service)
            writeText(w, "streamingService", serviceKey(*track.service));
        if (!track.fileType.empty())
            writeText(w, "fileType", fileTypeText(track.fileType, track.bitrate));
        // MQA values win over the loader's own: a 44100 Hz source with mqaRate 96000 is written as
        // 96000. Without a source the rate and depth stored with the track are used, and no
        // channel keys are written.
        if (info.source && info.source->hasMqa) {
            w.Key("sampleRate"), w.Uint(info.source->mqaRate);
            w.Key("bitdepth"), w.Uint(info.source->mqaBits);
            w.Key("mqaAuthenticity"), w.Int(info.source->mqaAuthenticity);
        } else if (info.source) {
            w.Key("sampleRate"), w.Uint(info.source->sampleRate);
            w.Key("bitdepth"), w.Uint(info.source->bitDepth);
            w.Key("mqaAuthenticity"), w.Int(0);
        } else {
            w.Key("sampleRate"), w.Int(track.sampleRate);
            w.Key("mqaAuthenticity"), w.Int(0);
            w.Key("bitdepth"), w.Int(track.bitdepth);
        }
        if (info.source) {
            w.Key("channels"), w.Uint(info.source->channels);
            w.Key("channelMap"), w.Uint64(info.source->channelMap);
            // The comma keeps key and value in one statement, so the condition covers both; as two
            // statements without braces, a zero gain would write a value without its key.
            if (info.source->gainDb != 0.0)
                w.Key("replayGain"), w.Double(info.source->gainDb);
        }
        w.Key("favorite"), w.Bool(track.service ? info.streamingFavorite : track.favoritedDate.has_value());
        // A one-bit source, as DSD has, gives false here, and so does any track while seeking is
        // disabled.
        w.Key("signalAuditAnalyzable"), w.Bool(info.playingBitDepth >= 2 && !info.seekDisabled);
    } else {
        w.Key("playingStopped"), w.Bool(true);
        if (info.stoppedTrack) {
            w.Key("stoppedTrack");
            info.stoppedTrack->toJson(w, false, false);
        }
    }
    if (info.track && info.artwork && !info.artwork->empty()) {
        w.Key("albumArtwork");
        const std::string encoded = Audio::base64Encode(info.artwork->data(), info.artwork->size());
        w.String(encoded.c_str(), static_cast<rapidjson::SizeType>(encoded.size()));
    }
    w.Key("indexInPlayQueue"), w.Uint64(info.indexInPlayQueue);
    // The count decides for both keys: a missing duration is written as 0, and a duration without
    // a count is dropped.
    if (info.remainingTracks) {
        w.Key("nbRemainingTracksToPlay"), w.Uint64(*info.remainingTracks);
        w.Key("remainingTimeToPlay"), w.Double(info.remainingSeconds.value_or(0.0));
    }
    // The device keys are written whether or not a track plays.
    w.Key("dacSampleRate"), w.Uint(info.format.deviceRate);
    w.Key("dacBitdepth"), w.Int(info.format.deviceBits);
    w.Key("dacMqaStatus"), w.Int(info.format.deviceMqaStatus);
    w.Key("dacChannels"), w.Uint(info.format.channels);
    w.Key("dacChannelMap"), w.Uint64(info.format.channelMap);
    writeText(w, "dacStreamFormat", info.format.streamFormat == 1 ? "DSD" : "PCM");
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::shared_ptr<const std::vector<std::uint8_t>> storedAlbumCover(Data::Track& track)
{
    // The database is dereferenced below to build the image record, so a track without one ends
    // here.
    if (track.type != Data::TrackType::libraryTrack || !track.database)
        return nullptr;
    const auto album = track.album();
    if (!album || !album->frontCoverImageId)
        return nullptr;
    Data::ImageRecord image(*track.database);
    if (!image.load(*album->frontCoverImageId))
        return nullptr;
    // The callback fills this local by reference, which holds only while requestData answers
    // before it returns; a later answer would write to a variable that is gone. It stays null when
    // the answer is no picture.
    Data::ImageBytes cover;
    // Stored bytes come back at once on this thread; an address fails at once without a
    // picture source.
    image.requestData(2000, 2000, nullptr, Data::ImageRecord::albumCover, [&cover](bool ok, Data::ImageBytes bytes) {
        if (Data::isPicture(ok, bytes))
            cover = std::move(bytes);
    });
    return cover;
}

std::optional<NowPlayingInfo> gatherNowPlaying(PlaybackController& controller, unsigned artworkSize)
{
    // This copy of the shared pointer keeps the queue alive until the record is complete.
    const auto queue = controller.playQueue;
    if (!queue)
        return std::nullopt;
    NowPlayingInfo info;
    info.format = controller.playingFormat;
    info.seekDisabled = controller.seekDisabled;
    // Read once, so that the neighbours, the stopped track and the play-order position all refer
    // to the same index.
    const std::size_t playing = queue->playingIndex.load();
    info.track = queue->playingTrack();
    if (info.track) {
        info.previousAlbum = albumOf(*queue, queue->previousIndex(playing));
        info.nextAlbum = albumOf(*queue, queue->nextIndex(playing));
        // A first value from the track's own data; the loader's depth replaces it below when a
        // slot is playing.
        info.playingBitDepth = info.track->bitdepth;
        const auto& output = controller.audioOutput;
        // Without an output the slot is -1, which the test for 0 or 1 rejects before slotAt is
        // reached.
        const int slot = output ? output->playingSlot.load() : -1;
        if ((slot == 0 || slot == 1) && output->slotAt(slot).loader) {
            const auto& loader = *output->slotAt(slot).loader;
            PlayingSource source;
            source.sampleRate = loader.sourceRate();
            source.bitDepth = loader.sourceValidBits();
            source.channels = loader.outputChannels();
            // Sets one low bit per channel: 2 channels give (1 << 2) - 1 = 3, and 6 give 63.
            // Shifting a 64-bit value by 64 is undefined, so 64 channels or more take all bits
            // directly.
            source.channelMap = source.channels >= 64 ? ~0ull : (1ull << source.channels) - 1;
            info.source = source;
            info.playingBitDepth = static_cast<int>(source.bitDepth);
        }
        if (controller.playingArtwork && !controller.playingArtwork->empty()) {
            // Scaling changes the buffer it is given, so it works on a copy and the controller's
            // artwork keeps its size.
            Util::ImageBytes scaled(controller.playingArtwork->begin(), controller.playingArtwork->end());
            Util::scaleImageData(scaled, artworkSize, 0.85f);
            info.artwork = std::make_shared<const std::vector<std::uint8_t>>(std::move(scaled));
        }
    } else if (playing < queue->count()) {
        // An empty queue fails the bound above (0 < 0), so the JSON then says only that playing
        // stopped, without a stopped track.
        info.stoppedTrack = queue->trackAt(playing);
    }
    info.indexInPlayQueue = queue->playOrderPosition(playing);
    // Any other kind of queue, or a local one that reports itself as the iTunes queue, leaves both
    // values unset, and their keys are then omitted.
    if (auto local = std::dynamic_pointer_cast<LocalPlayQueue>(queue); local && !local->isITunesQueue()) {
        info.remainingTracks = local->remainingCount();
        info.remainingSeconds = local->remainingDuration();
    }
    return info;
}

}  // namespace Corvelane::Controller
