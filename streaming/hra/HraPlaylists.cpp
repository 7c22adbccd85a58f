// SPDX-License-Identifier: GPL-3.0-or-later
// The user's playlists (listed, cached, opened with their tracks) and the editors' featured
// playlists. Editors' playlists travel as "Editorial_" + the catalogue id.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"

#include "foundation/util/Strings.h"

#include <cctype>
#include <utility>

namespace Corvelane::Streaming {

namespace {

const std::string kEditorialPrefix = "Editorial_";

std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An editors' playlist as the pages open it again: prefixed id, shared kind.
void markEditorial(Data::Playlist& playlist)
{
    playlist.streamingId = kEditorialPrefix + playlist.streamingId;
    playlist.type = Data::PlaylistType::streamingShared;
}

}  // namespace

void HraClient::getUserPlaylists(PlaylistListCallback callback)
{
    auto body = sessionBody(true);
    if (!body || !subscribed()) {
        callback(false, 0, {});
        return;
    }
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    post("/user/ListAllUserPlaylists", std::move(*body),
         [weak, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getUserPlaylists error: " + std::to_string(status));
                 callback(false, 0, {});
                 return;
             }
             bool read = false;
             std::vector<Data::Playlist> playlists;
             hraGuard(client->logger(), "getUserPlaylists", status, [&] {
                 if (!root) {
                     client->logLine("HRA getUserPlaylists error no json");
                     return;
                 }
                 const Data::JsonValue* data = Data::jsonMember(*root, "data");
                 if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     const std::string code = hraText(*root, "error_code");
                     client->logLine("HRA getUserPlaylists error: " + code);
                     // The service answers a user without playlists with this code.
                     read = upper(code) == "NO DATA FOUND";
                     return;
                 }
                 const Data::JsonValue* list = Data::jsonMember(*data, "data");
                 playlists.reserve(Data::jsonArraySize(list));
                 for (std::size_t i = 0; i < Data::jsonArraySize(list); ++i) {
                     try {
                         const Data::JsonValue& element = Data::jsonArrayElement(*list, i);
                         const auto id = hraOptionalText(element, "playlist_id");
                         const auto title = hraOptionalText(element, "playlist_title");
                         if (!id || !title) continue;
                         Data::Playlist playlist(Service::HRA, *id);
                         playlist.type = Data::PlaylistType::streamingNormal;
                         playlist.title = *title;
                         playlist.description = hraText(element, "playlist_description");
                         if (const auto seconds = Data::jsonNumber(Data::jsonMember(element, "duration")))
                             playlist.totalDuration = *seconds;
                         if (const auto count = Data::jsonInt32(Data::jsonMember(element, "count_track")))
                             playlist.trackCount = *count;
                         playlists.push_back(std::move(playlist));
                     } catch (...) {
                     }
                 }
                 read = true;
             });
             if (!read) playlists.clear();
             const auto count = static_cast<std::int64_t>(playlists.size());
             callback(read, count, std::move(playlists));
         });
}

void HraClient::getUserPlaylistsCached(ResultCallback callback)
{
    if (!subscribed()) {
        forgetCachedUserPlaylists();
        callback(false);
        return;
    }
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    getUserPlaylists([weak, callback = std::move(callback)](bool ok, std::int64_t, std::vector<Data::Playlist> list) {
        const auto client = weak.lock();
        if (!client) return;
        if (ok) {
            client->replaceCachedUserPlaylists(std::move(list));
        } else {
            client->logLine("HRA retrieveInCacheUserPlaylists error");
            client->forgetCachedUserPlaylists();
        }
        callback(ok);
    });
}

void HraClient::getPlaylist(const std::string& playlistId, std::int64_t, std::int64_t, PlaylistCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, nullptr);
        return;
    }
    const bool editorial = playlistId.rfind(kEditorialPrefix, 0) == 0;
    const std::string path = editorial ? "/vault/getSingleEditorPlaylists/" : "/user/ListSingleUserPlaylist";
    *body += editorial ? "&id=" + Util::percentEncode(playlistId.substr(kEditorialPrefix.size()))
                       : "&playlist_id=" + Util::percentEncode(playlistId);
    *body += "&lang=" + language();
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    post(path, std::move(*body),
         [weak, editorial, playlistId, callback = std::move(callback)](bool ok, std::int32_t status,
                                                                       const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getPlaylistWithTracks error: " + std::to_string(status));
                 callback(false, nullptr);
                 return;
             }
             std::optional<Data::Playlist> playlist;
             hraGuard(client->logger(), "getPlaylistWithTracks", status, [&] {
                 if (!root) {
                     client->logLine("HRA getPlaylistWithTracks json error");
                     return;
                 }
                 const Data::JsonValue* data = Data::jsonMember(*root, "data");
                 if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     client->logLine("HRA getPlaylistWithTracks error: " + hraText(*root, "message"));
                     return;
                 }
                 if (editorial) {
                     const Data::JsonValue* results = Data::jsonMember(*data, "results");
                     if (Data::jsonArraySize(results) == 0) {
                         client->logLine("HRA getPlaylistWithTracks JSON error");
                         return;
                     }
                     Data::Playlist read = hraPlaylistFromJson(Data::jsonArrayElement(*results, 0));
                     markEditorial(read);
                     if (read.streamingTracks) {
                         auto tracks = std::make_shared<std::vector<Data::Track>>(*read.streamingTracks);
                         for (auto& track : *tracks) {
                             track.playlistTrackId = track.locationDevOrStreamingId;
                             track.parentPlaylistId = read.streamingId;
                         }
                         read.streamingTracks = std::move(tracks);
                     }
                     playlist = std::move(read);
                     return;
                 }
                 const auto title = hraOptionalText(*data, "playlist_title");
                 if (!title) {
                     client->logLine("HRA getPlaylistWithTracks JSON error");
                     return;
                 }
                 Data::Playlist read(Service::HRA, playlistId);
                 read.type = Data::PlaylistType::streamingNormal;
                 read.title = *title;
                 read.description = hraText(*data, "playlist_description");
                 if (const auto count = Data::jsonInt32(Data::jsonMember(*data, "totalCount"))) read.trackCount = *count;
                 if (const auto seconds = Data::jsonNumber(Data::jsonMember(*data, "duration")))
                     read.totalDuration = *seconds;
                 const Data::JsonValue* list = Data::jsonMember(*data, "data");
                 auto tracks = std::make_shared<std::vector<Data::Track>>();
                 tracks->reserve(Data::jsonArraySize(list));
                 for (std::size_t i = 0; i < Data::jsonArraySize(list); ++i) {
                     try {
                         const Data::JsonValue& element = Data::jsonArrayElement(*list, i);
                         Data::Track track = hraTrackFromJson(element);
                         track.playlistTrackId = track.locationDevOrStreamingId;
                         track.parentPlaylistId = playlistId;
                         try {
                             if (const auto album = hraSideAlbum(element, "album_title", "albumId"))
                                 track.setAlbum(*album);
                         } catch (...) {
                         }
                         tracks->push_back(std::move(track));
                     } catch (...) {
                     }
                 }
                 // The service lists a user playlist newest first.
                 std::reverse(tracks->begin(), tracks->end());
                 read.streamingTracks = std::move(tracks);
                 playlist = std::move(read);
             });
             callback(playlist.has_value(), playlist ? &*playlist : nullptr);
         });
}

void HraClient::getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                                     PlaylistListCallback callback)
{
    const auto body = sessionBody(false);
    const auto* category = dynamic_cast<const HraBrowseRequest*>(query.get());
    const auto http = httpClientSnapshot();
    if (!body || !category || category->kind == 3 || category->kind > 4 || apiBase().empty() || !http) {
        callback(false, 0, {});
        return;
    }
    const char* key = category->kind == 1 ? "&mood=" : category->kind == 4 ? "&category=" : "&genre=";
    HraPagedCall<Data::Playlist> call;
    call.name = "getPlaylistsFeatured";
    call.url = apiBase() + (category->kind == 4 ? "/vault/getEditorPlaylistsByCategory/" : "/vault/editorPlaylists/");
    call.body = *body + key + Util::percentEncode(category->value) + "&lang=" + language();
    call.readItem = [](const Data::JsonValue& element) {
        Data::Playlist playlist = hraPlaylistFromJson(element);
        markEditorial(playlist);
        return playlist;
    };
    hraStartPagedList<Data::Playlist>(http, logger(), std::move(call),
                                      static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), limit,
                                      std::move(callback));
}

}  // namespace Corvelane::Streaming
