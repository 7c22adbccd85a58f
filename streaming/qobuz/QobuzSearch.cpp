// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue search: four sections in one request, then, when asked for, the service's
// most popular match for the same text.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzJson.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/records/JsonAccess.h"

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

constexpr std::size_t kImageSide = 300;

// One section: its total (0 unless a 32-bit integer) and each item the reader takes.
template <typename Item, typename Read>
void readSection(const JsonValue& root, std::string_view name, std::int64_t& total, std::vector<Item>& items,
                 Read&& read)
{
    const JsonValue* section = jsonMember(root, name);
    if (!Data::jsonIsObject(section)) return;
    total = Data::jsonInt32(jsonMember(*section, "total")).value_or(0);
    const JsonValue* array = jsonMember(*section, "items");
    for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
        try {
            items.push_back(read(Data::jsonArrayElement(*array, i)));
        } catch (...) {
        }
    }
}

std::string searchQuery(const std::string& kindParameter, const std::string& text, std::int64_t offset,
                        std::int64_t limit)
{
    return "/catalog/search?query=" + QobuzClient::queryValue(text) + "&offset=" +
           std::to_string(qobuzFromOffset(offset)) + "&limit=" +
           std::to_string(std::clamp<std::int64_t>(limit, 0, kQobuzSearchLimit)) + kindParameter;
}

}  // namespace

std::optional<QobuzMostPopular> qobuzMostPopularFromJson(const JsonValue& root, const std::string& userId)
{
    const JsonValue* mostPopular = jsonMember(root, "most_popular");
    if (!Data::jsonIsObject(mostPopular)) throw QobuzReplyFault("Qobuz searchMostPopular error no result");
    const JsonValue* items = jsonMember(*mostPopular, "items");
    if (Data::jsonArraySize(items) == 0) return std::nullopt;
    const JsonValue& first = Data::jsonArrayElement(*items, 0);
    if (!Data::jsonIsObject(&first)) return std::nullopt;
    const auto type = Data::jsonString(jsonMember(first, "type"));
    const JsonValue* content = jsonMember(first, "content");
    if (!type || !Data::jsonIsObject(content)) return std::nullopt;
    const std::string_view kind = type->substr(0, type->find('\0'));
    try {
        QobuzMostPopular found;
        Data::SearchResultItem& item = found.item;
        item.objectSource = Data::ObjectSource::streamingTemp;
        item.streamingService = Service::Qobuz;
        if (kind == "tracks") {
            Data::Track track = qobuzTrackFromJson(*content);
            item.type = Data::SearchResultType::track;
            item.title = track.title;
            item.subtitle = track.artistsText().value_or("");
            if (auto album = track.album()) item.imageUrl = album->imageUrl(kImageSide, kImageSide);
            item.streamingId = track.locationDevOrStreamingId;
            found.track = std::move(track);
        } else if (kind == "albums") {
            Data::Album album = qobuzAlbumFromJson(*content);
            item.type = Data::SearchResultType::album;
            item.title = album.title;
            item.subtitle = album.artistsText(false);
            item.imageUrl = album.imageUrl(kImageSide, kImageSide);
            item.streamingId = album.parentDeviceOrStreamingId;
            found.album = std::move(album);
        } else if (kind == "artists") {
            Data::Artist artist = qobuzArtistFromJson(*content);
            item.type = Data::SearchResultType::artist;
            item.title = artist.name;
            item.imageUrl = artist.imageUrl(kImageSide, kImageSide);
            item.streamingId = std::to_string(artist.streamingId);
            found.artist = std::move(artist);
        } else if (kind == "playlists") {
            Data::Playlist playlist = qobuzPlaylistFromJson(*content, userId);
            item.type = Data::SearchResultType::playlist;
            item.title = playlist.title;
            if (!playlist.mediumImageUrls.empty())
                item.imageUrl = playlist.mediumImageUrls.front();
            else if (!playlist.smallImageUrls.empty())
                item.imageUrl = playlist.smallImageUrls.front();
            item.streamingId = playlist.streamingId;
        } else {
            return std::nullopt;
        }
        return found;
    } catch (...) {
        // A hit that cannot be shown is no hit; the search stands without it.
        return std::nullopt;
    }
}

void QobuzClient::searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                                std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback)
{
    static const std::vector<std::string> kinds = {"&type=albums", "&type=tracks", "&type=artists", "&type=playlists"};
    const std::string kindParameter =
        kind && *kind >= 0 && *kind < static_cast<std::int32_t>(kinds.size()) ? kinds[static_cast<std::size_t>(*kind)] : "";
    const std::string userId = session().userId;
    QobuzSingleCall<std::optional<SearchResults>> call;
    call.address = m_endpoints.apiBase + searchQuery(kindParameter, text, offset, limit);
    call.texts = {"Qobuz searchCatalog error: ", "Qobuz searchCatalog error no json"};
    call.errorStatusFails = true;
    call.read = [userId](const JsonValue& root) -> std::optional<std::optional<SearchResults>> {
        SearchResults results;
        readSection(root, "tracks", results.tracksTotal, results.tracks,
                    [](const JsonValue& item) { return qobuzTrackFromJson(item); });
        readSection(root, "albums", results.albumsTotal, results.albums,
                    [](const JsonValue& item) { return qobuzAlbumFromJson(item); });
        readSection(root, "artists", results.artistsTotal, results.artists,
                    [](const JsonValue& item) { return qobuzArtistFromJson(item); });
        readSection(root, "playlists", results.playlistsTotal, results.playlists, [&](const JsonValue& item) {
            if (!Data::jsonIsObject(&item)) throw std::runtime_error("json error");
            return qobuzPlaylistFromJson(item, userId);
        });
        return std::optional<SearchResults>(std::move(results));
    };
    call.failure = std::nullopt;
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    const std::string popularAddress = m_endpoints.apiBase + "/most-popular/get?query=" + queryValue(text);
    call.deliver = [weak, withMostPopular, popularAddress, userId,
                    callback = std::move(callback)](std::optional<SearchResults> results) {
        if (!results) {
            callback(false, {});
            return;
        }
        const auto self = weak.lock();
        if (!withMostPopular || !self) {
            if (self) callback(true, std::move(*results));
            return;
        }
        // The search waits for the hit; a hit that fails leaves the sections as they are.
        auto sections = std::make_shared<SearchResults>(std::move(*results));
        QobuzSingleCall<std::optional<QobuzMostPopular>> popular;
        popular.address = popularAddress;
        popular.texts = {"Qobuz searchMostPopular error: ", "Qobuz searchMostPopular error no json"};
        popular.read = [userId](const JsonValue& root) -> std::optional<std::optional<QobuzMostPopular>> {
            return std::optional<std::optional<QobuzMostPopular>>(std::in_place, qobuzMostPopularFromJson(root, userId));
        };
        popular.failure = std::nullopt;
        popular.deliver = [sections, callback](std::optional<QobuzMostPopular> hit) {
            SearchResults results = std::move(*sections);
            if (hit) {
                results.mostPopular = std::move(hit->item);
                results.mostPopularTrack = std::move(hit->track);
                results.mostPopularAlbum = std::move(hit->album);
                results.mostPopularArtist = std::move(hit->artist);
            }
            callback(true, std::move(results));
        };
        qobuzSend(*self, std::move(popular));
    };
    qobuzSend(*this, std::move(call));
}

}  // namespace Corvelane::Streaming
