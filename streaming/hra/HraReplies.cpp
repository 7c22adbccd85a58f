// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/hra/HraReplies.h"

#include "foundation/records/JsonAccess.h"
#include "library/artists/Artist.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraJson.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

std::optional<Data::Artist> searchArtist(const Data::JsonValue& entry, std::string_view idKey,
                                         std::string_view nameKey, bool composer)
{
    if (!Data::jsonIsString(Data::jsonMember(entry, idKey))) return std::nullopt;
    const auto name = hraOptionalText(entry, nameKey);
    if (!name) return std::nullopt;
    Data::Artist artist;
    artist.type = Data::ArtistType::streaming;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::HRA;
    artist.streamingId = 1;
    artist.name = *name;
    artist.setSortName(*name);
    (composer ? artist.isComposer : artist.isPerformer) = true;
    return artist;
}

// One tile of HRA's category grids: the value the featured lists take, its name and the
// content kinds it opens (ContentKind bits).
SelectionItem hraTile(std::string id, std::string name, std::uint32_t kinds)
{
    SelectionItem tile;
    tile.id = std::move(id);
    tile.service = Service::HRA;
    tile.name = std::move(name);
    tile.contentKinds = static_cast<std::int32_t>(kinds);
    return tile;
}

std::string memberName(const Data::JsonValue& name)
{
    return std::string(name.GetString(), name.GetStringLength());
}

}  // namespace

HraLoginOutcome hraReadLoginReply(const Data::JsonValue* root)
{
    HraLoginOutcome outcome;
    const bool usable = root && Data::jsonIsString(Data::jsonMember(*root, "response_status")) &&
                        Data::jsonIsString(Data::jsonMember(*root, "session_id")) &&
                        Data::jsonMember(*root, "user_id") && Data::jsonIsString(Data::jsonMember(*root, "country"));
    const std::string code = root ? hraText(*root, "error_code") : std::string();
    if (!usable || (!hraStatusIsOk(*root) && code != "NO_SUBSCRIPTION")) {
        outcome.line = "HRA login error: " + code;
        outcome.detail = code;
        return outcome;
    }
    // An account without a streaming subscription still signs in, to its purchases.
    if (!hraStatusIsOk(*root)) outcome.subscriptionName = "VidurezIvido";
    const auto userId = hraIdText(Data::jsonMember(*root, "user_id"));
    const std::string sessionId = hraText(*root, "session_id");
    // The user data is JSON written by hand: ids that would need escaping are refused.
    if (!userId || !hraIsUnreservedId(*userId) || !hraIsUnreservedId(sessionId)) {
        outcome.line = "HRA login error: unrecognized user_id";
        return outcome;
    }
    if (auto status = hraOptionalText(*root, "status")) outcome.subscriptionName = std::move(status);
    outcome.accepted = true;
    outcome.userId = *userId;
    outcome.sessionId = sessionId;
    outcome.country = hraText(*root, "country");
    outcome.subscribed = Data::jsonIsTrue(Data::jsonMember(*root, "has_subscription"));
    return outcome;
}

HraKeepAliveOutcome hraReadKeepAliveReply(const Data::JsonValue* root)
{
    HraKeepAliveOutcome outcome;
    const auto sessionId = root ? hraOptionalText(*root, "session_id") : std::nullopt;
    const Data::JsonValue* userIdValue = root ? Data::jsonMember(*root, "user_id") : nullptr;
    if (!sessionId || !userIdValue) {
        outcome.lines.push_back("HRA Link: keepAlive JSON error");
        return outcome;
    }
    auto userId = hraIdText(userIdValue);
    if (userId && !hraIsUnreservedId(*userId)) userId.reset();
    if (!userId) {
        outcome.userIdUnrecognized = true;
        outcome.lines.push_back("HRA keepAlive error: unrecognized user_id");
    }
    if (!hraIsUnreservedId(*sessionId)) {
        outcome.lines.push_back("HRA keepAlive error: unrecognized session_id");
        return outcome;
    }
    outcome.sessionId = sessionId;
    outcome.userId = std::move(userId);
    return outcome;
}

StreamingServiceClient::SearchResults hraSearchResults(const Data::JsonValue& data, std::int64_t limit)
{
    StreamingServiceClient::SearchResults found;
    if (!data.IsObject()) return found;
    for (auto member = data.MemberBegin(); member != data.MemberEnd(); ++member) {
        const Data::JsonValue& entry = member->value;
        if (!Data::jsonIsObject(&entry)) continue;
        const auto type = hraOptionalText(entry, "type");
        if (!type || type->rfind("Album", 0) != 0) continue;
        if (++found.albumsTotal > limit) continue;
        Data::Album album(Service::HRA, memberName(member->name));
        if (auto title = hraOptionalText(entry, "title")) {
            album.title = std::move(*title);
            // Sorted result lists sort by the title, not by the placeholder.
            album.setSortTitle(album.title);
        }
        if (auto composer = searchArtist(entry, "composerId", "composer", true)) album.setStreamingComposer(composer);
        if (auto artist = searchArtist(entry, "artistId", "artist", false)) {
            std::vector<Data::Artist> artists{std::move(*artist)};
            album.setArtists(artists);
        }
        if (auto labelId = hraOptionalText(entry, "labelId")) album.labelId = std::move(*labelId);
        if (auto label = hraOptionalText(entry, "label")) album.labelName = std::move(*label);
        if (const auto cover = hraOptionalText(entry, "cover"))
            album.strmThumbnail = album.strmSmallImage = album.strmLargeImage = hraImageUrl(*cover);
        found.albums.push_back(std::move(album));
    }
    return found;
}

void hraReadCategoryObjects(const Data::JsonValue& root, const std::string& titleKey, std::uint32_t flags,
                            std::vector<SelectionItem>& items)
{
    const auto read = [&](const Data::JsonValue& object) {
        const auto prefix = hraOptionalText(object, "prefix");
        const auto title = hraOptionalText(object, titleKey);
        if (prefix && title) items.push_back(hraTile(*prefix, *title, flags));
    };
    if (!root.IsObject()) return;
    for (auto member = root.MemberBegin(); member != root.MemberEnd(); ++member) {
        const Data::JsonValue& value = member->value;
        if (!Data::jsonIsObject(&value)) continue;
        if (Data::jsonMember(value, "prefix")) {
            read(value);
            continue;
        }
        for (auto inner = value.MemberBegin(); inner != value.MemberEnd(); ++inner)
            if (Data::jsonIsObject(&inner->value)) read(inner->value);
    }
}

std::optional<std::vector<SelectionItem>> hraCategoryList(std::uint32_t kind, bool playlistGenres,
                                                        const Data::JsonValue* root, std::string& line)
{
    const Data::JsonValue* data = root ? Data::jsonMember(*root, "data") : nullptr;
    if (!root || !hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
        line = "HRA getCategories error: " + (root ? hraText(*root, "message") : std::string());
        return std::nullopt;
    }
    std::vector<SelectionItem> items;
    if (kind == 3) {
        for (auto member = data->MemberBegin(); member != data->MemberEnd(); ++member) {
            const std::string name = memberName(member->name);
            items.push_back(hraTile(name, name, ContentAlbums));
        }
        return items;
    }
    const Data::JsonValue* results = Data::jsonMember(*data, "results");
    if (!Data::jsonIsArray(results)) return std::nullopt;
    const bool allGenres = kind == 0 && !playlistGenres;
    const std::uint32_t flags = kind == 1 ? ContentPlaylists : ContentAlbums | ContentPlaylists;
    for (std::size_t i = 0; i < Data::jsonArraySize(results); ++i) {
        const Data::JsonValue& element = Data::jsonArrayElement(*results, i);
        const auto title = hraOptionalText(element, "title");
        const auto prefix = allGenres ? hraOptionalText(element, "prefix") : title;
        if (title && prefix) items.push_back(hraTile(*prefix, *title, flags));
    }
    if (allGenres)
        std::stable_sort(items.begin(), items.end(),
                         [](const SelectionItem& a, const SelectionItem& b) { return a.name < b.name; });
    return items;
}

}  // namespace Corvelane::Streaming
