// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/radio/PodcastRecords.h"

#include "streaming/client/ReplyJson.h"
#include "streaming/radio/DirectoryReading.h"
#include "streaming/radio/RadioRecords.h"

#include <rapidjson/document.h>

namespace Corvelane::Streaming {

namespace {

bool hasKind(const Data::JsonValue* id, std::string_view kind)
{
    return directoryIdKind(id) == std::optional<std::string_view>(kind);
}

// One episode entry of the listing, or nothing when it lacks what a track needs.
std::optional<Data::Track> episodeTrack(const Data::JsonValue& entry)
{
    const Data::JsonValue* id = Data::jsonMember(entry, "id");
    const auto episodeKey = hasKind(id, "feed.episode") ? directoryIdKey(id) : std::nullopt;
    const auto title = Data::jsonString(Data::jsonMember(entry, "title"));
    if (!episodeKey || !title) return std::nullopt;
    const Data::JsonValue* streams = Data::jsonMember(entry, "streams");
    if (Data::jsonArraySize(streams) == 0) return std::nullopt;
    const Data::JsonValue& stream = Data::jsonArrayElement(*streams, 0);
    const Data::JsonValue* streamId = Data::jsonMember(stream, "id");
    const auto streamKey = hasKind(streamId, "feed.stream") ? directoryIdKey(streamId) : std::nullopt;
    // Both keys go into the play address: only bytes that cannot change it.
    if (!streamKey || !isDirectoryKeyPart(*episodeKey) || !isDirectoryKeyPart(*streamKey)) return std::nullopt;
    Data::Track track = Data::Track::makeRadioOrPodcastTrack(1, *episodeKey + "/" + *streamKey);
    track.title.assign(*title);
    applyStreamTitle(track, track.title);
    if (const auto duration = directoryDuration(Data::jsonMember(entry, "duration"))) track.totalTime = *duration;
    applyDirectoryCodec(track, Data::jsonMember(stream, "codec"));
    return track;
}

}  // namespace

std::optional<FeedRecord> readFeed(const char* data, std::size_t length, std::uint64_t feedId)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(data), length);
    const Data::JsonValue* root = document.object();
    if (!root) return std::nullopt;
    const Data::JsonValue* id = Data::jsonMember(*root, "id");
    const std::string feedKey = std::to_string(feedId);
    const auto title = Data::jsonString(Data::jsonMember(*root, "title"));
    if (!hasKind(id, "feed") || directoryIdKey(id) != feedKey || !title) return std::nullopt;

    FeedRecord feed;
    feed.album = directoryItem(*root, 1, feedId, *title);
    const Data::JsonValue* content = Data::jsonMember(*root, "content");
    const Data::JsonValue* entries = content ? Data::jsonMember(*content, "entries") : nullptr;
    const Data::JsonValue* listing = nullptr;
    const std::string listingName = "feed." + feedKey + ".episodes";
    for (std::size_t i = 0; i < Data::jsonArraySize(entries) && !listing; ++i) {
        const Data::JsonValue& entry = Data::jsonArrayElement(*entries, i);
        const Data::JsonValue* entryId = Data::jsonMember(entry, "id");
        if (!hasKind(entryId, "listing") || Data::jsonString(&Data::jsonArrayElement(*entryId, 2)) !=
                                                std::optional<std::string_view>(listingName))
            continue;
        const Data::JsonValue* inner = Data::jsonMember(entry, "content");
        if (Data::jsonIsObject(inner)) listing = inner;
    }
    if (!listing) return feed;
    feed.total = parseCollectionPaging(*listing).size;
    const Data::JsonValue* episodes = Data::jsonMember(*listing, "entries");
    for (std::size_t i = 0; i < Data::jsonArraySize(episodes); ++i)
        if (auto track = episodeTrack(Data::jsonArrayElement(*episodes, i))) {
            track->setAlbum(feed.album);
            feed.episodes.push_back(std::move(*track));
        }
    return feed;
}

EpisodePlay readEpisodePlay(const char* data, std::size_t length, const std::string& key)
{
    EpisodePlay play;
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(data), length);
    const Data::JsonValue* root = document.object();
    const Data::JsonValue* content = root ? Data::jsonMember(*root, "content") : nullptr;
    if (!root || !hasKind(Data::jsonMember(*root, "id"), "redirect") || !Data::jsonIsObject(content)) return play;
    play.outcome = EpisodePlayOutcome::noTitle;
    const Data::JsonValue* id = Data::jsonMember(*content, "id");
    const auto title = Data::jsonString(Data::jsonMember(*content, "title"));
    if (!hasKind(id, "feed.episode") || !directoryIdKey(id) || !title) return play;
    const Data::JsonValue* feed = Data::jsonMember(*content, "feed");
    if (!Data::jsonIsObject(feed)) return play;
    const Data::JsonValue* feedIdArray = Data::jsonMember(*feed, "id");
    const auto feedTitle = Data::jsonString(Data::jsonMember(*feed, "title"));
    const auto feedKey = hasKind(feedIdArray, "feed") ? directoryIdKey(feedIdArray) : std::nullopt;
    // Digits only: a key with a sign or a trailing word is no feed id.
    const auto feedId = feedKey ? directoryNumericKey(*feedKey) : std::nullopt;
    if (!feedId || !feedTitle) return play;

    Data::Track track = Data::Track::makeRadioOrPodcastTrack(1, key);
    track.title.assign(*title);
    if (const auto duration = directoryDuration(Data::jsonMember(*content, "duration"))) track.totalTime = *duration;
    Data::Album album(1, *feedId, std::string(*feedTitle));
    if (const auto description = Data::jsonString(Data::jsonMember(*feed, "description")))
        album.abstract.assign(*description);
    album.strmLargeImage = chooseDirectoryPicture(*feed);
    track.setAlbum(album);
    play.track = std::move(track);
    play.outcome = EpisodePlayOutcome::track;
    return play;
}

}  // namespace Corvelane::Streaming
