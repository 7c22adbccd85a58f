// The catalogue search (albums only) and the category lists of the browse grids.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"

#include "foundation/util/Strings.h"
#include "library/artists/Artist.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

namespace Corvelane::Streaming {

namespace {

std::weak_ptr<HraClient> weakClient(const std::weak_ptr<StreamingServiceClient>& weakSelf)
{
    const auto self = weakSelf.lock();
    if (!self) throw std::bad_weak_ptr();
    return std::static_pointer_cast<HraClient>(self);
}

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

// Category objects: a member holding "prefix" is a category, one without is a group of them
// (one level only).
void readCategoryObjects(const Data::JsonValue& root, const std::string& titleKey, std::uint32_t flags,
                         std::vector<HraCategory>& items)
{
    const auto read = [&](const Data::JsonValue& object) {
        const auto prefix = hraOptionalText(object, "prefix");
        const auto title = hraOptionalText(object, titleKey);
        if (prefix && title) items.push_back(HraCategory{*prefix, *title, flags});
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

}  // namespace

void HraClient::searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                              std::optional<std::int32_t>, bool, SearchCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, {});
        return;
    }
    *body += "&search=" + Util::percentEncode(text) + "&lang=" + language() + "&offset=" + std::to_string(offset) +
             "&limit=" + std::to_string(limit);
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post("/vault/search/quickSearch", std::move(*body),
         [weak, limit, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA searchCatalog error: " + std::to_string(status));
                 callback(false, {});
                 return;
             }
             std::optional<SearchResults> results;
             hraGuard(client->logger(), "searchCatalog", status, [&] {
                 if (!root) {
                     client->logLine("HRA searchCatalog json error");
                     return;
                 }
                 const Data::JsonValue* data = Data::jsonMember(*root, "data");
                 if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     client->logLine("HRA searchCatalog error: " + hraText(*root, "message"));
                     return;
                 }
                 SearchResults found;
                 for (auto member = data->MemberBegin(); member != data->MemberEnd(); ++member) {
                     const Data::JsonValue& entry = member->value;
                     if (!Data::jsonIsObject(&entry)) continue;
                     const auto type = hraOptionalText(entry, "type");
                     if (!type || type->rfind("Album", 0) != 0) continue;
                     if (++found.albumsTotal > limit) continue;
                     Data::Album album(Service::HRA, std::string(member->name.GetString(), member->name.GetStringLength()));
                     if (auto title = hraOptionalText(entry, "title")) {
                         album.title = std::move(*title);
                         // Sorted lists of results sort by the title, not by the placeholder.
                         album.setSortTitle(album.title);
                     }
                     if (auto composer = searchArtist(entry, "composerId", "composer", true))
                         album.setStreamingComposer(composer);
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
                 results = std::move(found);
             });
             if (!results) {
                 callback(false, {});
                 return;
             }
             callback(true, std::move(*results));
         });
}

void HraClient::getDashboardCategories(std::uint32_t kind, bool playlistGenres, CategoriesCallback callback)
{
    if (kind > 4) {
        callback(false, {});
        return;
    }
    if (kind == 2) playlistGenres = true;
    const char* path = kind == 0 ? (playlistGenres ? "/vault/getEditorPlaylistsGenres/" : "/vault/categories/ListAllGenre/")
                       : kind == 1 ? "/vault/getEditorPlaylistsMoods/"
                       : kind == 2 ? "/vault/getEditorPlaylistsGenres/"
                       : kind == 3 ? "/vault/labels/ListAllLabels/"
                                   : "/vault/DashboardCategories";
    // The category lists are catalogue pages: they go out with whatever session there is.
    const std::string body = "userData=" + session().userData;
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post(path, body,
         [weak, kind, playlistGenres, body, callback = std::move(callback)](bool ok, std::int32_t status,
                                                                            const Data::JsonValue* root) mutable {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getCategories error: " + std::to_string(status));
                 callback(false, {});
                 return;
             }
             const std::string titleKey = "title_" + client->language();
             if (kind == 4) {
                 if (!root) {
                     client->logLine("HRA getAlbumsFeatured error no json");
                     callback(false, {});
                     return;
                 }
                 std::vector<HraCategory> dashboard;
                 if (!hraGuard(client->logger(), "getCategories", status,
                               [&] { readCategoryObjects(*root, titleKey, ContentAlbums, dashboard); })) {
                     callback(false, {});
                     return;
                 }
                 client->post("/vault/PlaylistCategories/", body,
                              [weak, titleKey, dashboard = std::move(dashboard), callback = std::move(callback)](
                                  bool second, std::int32_t secondStatus, const Data::JsonValue* playlists) {
                                  const auto owner = weak.lock();
                                  if (!owner) return;
                                  if (!second) {
                                      owner->logLine("HRA getCategories error: " + std::to_string(secondStatus));
                                      callback(false, {});
                                      return;
                                  }
                                  if (!playlists) {
                                      owner->logLine("HRA getAlbumsFeatured error no json");
                                      callback(false, {});
                                      return;
                                  }
                                  auto items = dashboard;
                                  const bool read = hraGuard(owner->logger(), "getCategories", secondStatus, [&] {
                                      readCategoryObjects(*playlists, titleKey, ContentPlaylists, items);
                                  });
                                  if (!read) items.clear();
                                  callback(read, std::move(items));
                              });
                 return;
             }
             std::optional<std::vector<HraCategory>> items;
             hraGuard(client->logger(), "getCategories", status, [&] {
                 const Data::JsonValue* data = root ? Data::jsonMember(*root, "data") : nullptr;
                 if (!root || !hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     client->logLine("HRA getCategories error: " + (root ? hraText(*root, "message") : std::string()));
                     return;
                 }
                 std::vector<HraCategory> read;
                 if (kind == 3) {
                     for (auto member = data->MemberBegin(); member != data->MemberEnd(); ++member) {
                         const std::string name(member->name.GetString(), member->name.GetStringLength());
                         read.push_back(HraCategory{name, name, ContentAlbums});
                     }
                     items = std::move(read);
                     return;
                 }
                 const Data::JsonValue* results = Data::jsonMember(*data, "results");
                 if (!Data::jsonIsArray(results)) return;
                 const bool allGenres = kind == 0 && !playlistGenres;
                 const std::uint32_t flags = kind == 1 ? ContentPlaylists : ContentAlbums | ContentPlaylists;
                 for (std::size_t i = 0; i < Data::jsonArraySize(results); ++i) {
                     const Data::JsonValue& element = Data::jsonArrayElement(*results, i);
                     const auto title = hraOptionalText(element, "title");
                     const auto prefix = allGenres ? hraOptionalText(element, "prefix") : title;
                     if (title && prefix) read.push_back(HraCategory{*prefix, *title, flags});
                 }
                 if (allGenres)
                     std::stable_sort(read.begin(), read.end(),
                                      [](const HraCategory& a, const HraCategory& b) { return a.name < b.name; });
                 items = std::move(read);
             });
             if (!items) {
                 callback(false, {});
                 return;
             }
             callback(true, std::move(*items));
         });
}

}  // namespace Corvelane::Streaming
