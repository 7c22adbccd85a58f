// SPDX-License-Identifier: GPL-3.0-or-later
// Artists: the artist reader, the artist page, similar and favourite artists, top tracks,
// the playlist search, and an artist's releases, compilations and playlists.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzJson.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

constexpr std::int64_t kArtistsPage = 20;
constexpr std::int64_t kReleasesPage = 20;

// A text member up to its first zero character.
std::optional<std::string> textToZero(const JsonValue* object, std::string_view key)
{
    // The test comes before the dereference, so callers can pass on the result of a member lookup
    // unchecked, as both artist readers do with "biography".
    if (!Data::jsonIsObject(object)) return std::nullopt;
    const auto value = Data::jsonString(jsonMember(*object, key));
    if (!value) return std::nullopt;
    // Without a zero character find gives npos and the whole text is kept; a text that starts with
    // one becomes an empty string, which still counts as present.
    return std::string(value->substr(0, value->find('\0')));
}

// Both artist readers start from this record, so the marks of a Qobuz streaming artist are set in
// one place and they add only what their reply holds.
Data::Artist streamingArtist(std::int64_t id, const std::string& name)
{
    Data::Artist artist;
    artist.type = Data::ArtistType::streaming;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::Qobuz;
    artist.streamingId = id;
    artist.name = name;
    artist.setSortName(name);
    artist.isPerformer = true;
    return artist;
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    // A text shorter than the prefix compares unequal and doesn't throw, since compare clamps the
    // length. cleanBiography loops on this, so its prefixes must not be empty: an empty one would
    // match forever.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The biography as shown: leading empty paragraphs and line breaks gone, each CR LF a
// paragraph break; the page's reply also loses its outer paragraph marks.
std::string cleanBiography(std::string text, bool outerParagraph)
{
    static constexpr std::string_view emptyParagraph = "<p>\xC2\xA0</p>";
    while (startsWith(text, emptyParagraph)) text.erase(0, emptyParagraph.size());
    // The empty paragraphs have to go first: stripping "<p>" earlier would break their opening
    // mark and they would no longer match. Only the outer marks are lost, so
    // "<p>One</p><p>Two</p>" becomes "One</p><p>Two".
    if (outerParagraph) {
        while (startsWith(text, "<p>")) text.erase(0, 3);
        while (text.size() >= 4 && text.compare(text.size() - 4, 4, "</p>") == 0) text.erase(text.size() - 4);
    }
    while (startsWith(text, "<br />")) text.erase(0, 6);
    // "A\r\nB" becomes "A<br/><br/>B". The marks written here have no space before the slash,
    // unlike those the loop above strips, and they are added after it has run.
    Util::replaceAll(text, "\r\n", "<br/><br/>");
    return text;
}

// The albums of the tracks of `appearances`, each once (the first kept), in their order.
std::vector<Data::Album> readAppearances(const JsonValue* appearances, bool asCompilations)
{
    // The lookup below stores positions in this vector, not pointers, because a push_back may move
    // the albums to new storage.
    std::vector<Data::Album> collected;
    // By streaming id: the kept albums the new one is compared with.
    std::unordered_map<std::string, std::vector<std::size_t>> kept;
    for (std::size_t i = 0; i < Data::jsonArraySize(appearances); ++i) {
        const JsonValue& item = Data::jsonArrayElement(*appearances, i);
        // An appearance that is not an object, or has no album object, is passed over without a
        // fault; only the album inside it is of interest here.
        if (!Data::jsonIsObject(&item)) continue;
        const JsonValue* albumValue = jsonMember(item, "album");
        if (!Data::jsonIsObject(albumValue)) continue;
        try {
            Data::Album album = qobuzAlbumFromJson(*albumValue);
            // 4 is the format that releaseFormat gives for "compilation". With `asCompilations`
            // false the album keeps the format its reader gave it.
            if (asCompilations) album.musicalFormat = 4;
            // A new id gets an empty list here. Only albums that share an id are compared, which
            // keeps the search short; two that share one but differ for isSameAlbum are both kept.
            auto& same = kept[album.parentDeviceOrStreamingId];
            if (std::any_of(same.begin(), same.end(), [&](std::size_t k) { return collected[k].isSameAlbum(album); }))
                continue;
            // The position is noted before the album is added, when the size is still the index it
            // will get: with two albums collected, the third is stored as 2. After the push it
            // would be one too high.
            same.push_back(collected.size());
            collected.push_back(std::move(album));
        } catch (...) {
        }
    }
    return collected;
}

// The albums of "albums" (its total, else "albums_count"), then the appearances of
// `appearances` as compilations, added to the total.
void readAlbums(const JsonValue& value, const JsonValue* appearances, Data::Artist& artist)
{
    if (const JsonValue* albums = jsonMember(value, "albums"); Data::jsonIsObject(albums)) {
        // The fallback to "albums_count" hangs on the object, not on this total: an "albums"
        // object without a total leaves the count as it was. The total is the service's figure and
        // may exceed the number of items in the reply.
        if (const auto total = Data::jsonInt32(jsonMember(*albums, "total"))) artist.strmTotalAlbums = *total;
        const JsonValue* items = jsonMember(*albums, "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            const JsonValue& item = Data::jsonArrayElement(*items, i);
            if (!Data::jsonIsObject(&item)) continue;
            // A refused album is missing from the list but still counted in the total.
            try {
                artist.strmAlbums.push_back(qobuzAlbumFromJson(item));
            } catch (...) {
            }
        }
    } else if (const auto count = Data::jsonInt32(jsonMember(value, "albums_count"))) {
        artist.strmTotalAlbums = *count;
    }
    // This must follow the code above, which assigns the total where this adds to it. A total of
    // 57 with 20 items and 3 distinct appearances ends as a total of 60 and a list of 23.
    auto collected = readAppearances(appearances, true);
    artist.strmTotalAlbums += static_cast<std::int64_t>(collected.size());
    for (auto& album : collected) artist.strmAlbums.push_back(std::move(album));
}

// Dots, slashes and percent signs are refused, so "ab-12_x" passes and "a/../b" does not. The test
// for empty text is needed because all_of is true for an empty range.
bool isPortraitName(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    });
}

// One to five letters or digits: "jpeg" passes, ".jpg" fails on its dot, which the caller adds
// itself.
bool isPortraitExtension(const std::string& text)
{
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// An empty prefix gives an empty address, not a bare file name that could be taken for one.
std::string portrait(const std::string& prefix, const std::string& file)
{
    return prefix.empty() ? std::string() : prefix + file;
}

// The page of `artistId` in the service's newest-first order.
std::string artistPageAddress(const QobuzEndpoints& endpoints, std::int64_t artistId, bool sorted)
{
    return endpoints.apiBase + "/artist/page?artist_id=" + std::to_string(artistId) +
           (sorted ? "&sort=release_date&order=desc" : "");
}



}  // namespace

// Reads the artist record as the lists give it; the artist page has another shape and its own
// reader below. Only the id and the name are required, and every other member may be missing.
Data::Artist qobuzArtistFromJson(const JsonValue& value)
{
    if (!Data::jsonIsObject(&value)) qobuzJsonError();
    const auto id = Data::jsonInt64(jsonMember(value, "id"));
    const auto name = textToZero(&value, "name");
    // Both values are dereferenced on the next line, so qobuzJsonError must not return. The list
    // readers catch what it throws and leave out that one artist.
    if (!id || !name) qobuzJsonError();
    Data::Artist artist = streamingArtist(*id, *name);
    if (const JsonValue* image = jsonMember(value, "image"); Data::jsonIsObject(image)) {
        // The thumbnail is read first because the small image falls back on it. The small image
        // takes "large", then "medium", then the thumbnail, so a record with nothing but "small"
        // shows the same picture in both places.
        if (auto small = textToZero(image, "small")) artist.strmThumbnail = std::move(*small);
        if (auto large = textToZero(image, "large"))
            artist.strmSmallImage = std::move(*large);
        else if (auto medium = textToZero(image, "medium"))
            artist.strmSmallImage = std::move(*medium);
        else
            artist.strmSmallImage = artist.strmThumbnail;
        // There is no last resort for the large image: with neither size present it keeps its
        // initial value.
        if (auto mega = textToZero(image, "mega"))
            artist.strmLargeImage = std::move(*mega);
        else if (auto extraLarge = textToZero(image, "extralarge"))
            artist.strmLargeImage = std::move(*extraLarge);
    } else if (auto picture = textToZero(&value, "picture")) {
        // Reached only when the record has no image object. It fills the small image alone; the
        // thumbnail and the large image stay as they were.
        artist.strmSmallImage = std::move(*picture);
    }
    if (auto content = textToZero(jsonMember(value, "biography"), "content"))
        artist.biography = cleanBiography(std::move(*content), false);
    const JsonValue* appearances = jsonMember(value, "tracks_appears_on");
    // In this record the appearances are one level down, under "items"; on the artist page the
    // member is the array itself. readAlbums wants the array in both cases, or null for none.
    readAlbums(value, Data::jsonIsObject(appearances) ? jsonMember(*appearances, "items") : nullptr, artist);
    if (const auto favorited = Data::jsonNumber(jsonMember(value, "favorited_at"))) artist.favoritedDate = *favorited;
    artist.strmHasPlaylists = Data::jsonArraySize(jsonMember(value, "playlists")) > 0;
    return artist;
}

// Reads the artist page, where the name is an object with a "display" text and the portrait comes
// as a hash and a format, from which the three image addresses are built.
Data::Artist qobuzArtistPageFromJson(const JsonValue& root, const QobuzPortraitPrefixes& prefixes)
{
    const auto id = Data::jsonInt64(jsonMember(root, "id"));
    const JsonValue* nameObject = jsonMember(root, "name");
    if (!id || !Data::jsonIsObject(nameObject)) qobuzJsonError();
    const auto name = textToZero(nameObject, "display");
    if (!name) qobuzJsonError();
    Data::Artist artist = streamingArtist(*id, *name);
    const JsonValue* images = jsonMember(root, "images");
    // Null when there is no images object; textToZero then finds no hash and no format, and the
    // artist is left without pictures.
    const JsonValue* picture = Data::jsonIsObject(images) ? jsonMember(*images, "portrait") : nullptr;
    const auto hash = textToZero(picture, "hash");
    const auto format = textToZero(picture, "format");
    // Both go into an address path: nothing but a plain name and a short extension.
    if (hash && format && isPortraitName(*hash) && isPortraitExtension(*format)) {
        // Hash "ab12" and format "jpg" give "ab12.jpg", appended to each of the three prefixes. If
        // either part fails its test, no address is set at all.
        const std::string file = *hash + "." + *format;
        artist.strmLargeImage = portrait(prefixes.large, file);
        artist.strmSmallImage = portrait(prefixes.small, file);
        artist.strmThumbnail = portrait(prefixes.thumbnail, file);
    }
    if (auto content = textToZero(jsonMember(root, "biography"), "content"))
        artist.biography = cleanBiography(std::move(*content), true);
    const JsonValue* appearances = jsonMember(root, "tracks_appears_on");
    // Anything but an array is passed as null, so an unexpected shape adds no compilations and
    // doesn't spoil the artist.
    readAlbums(root, Data::jsonIsArray(appearances) ? appearances : nullptr, artist);
    artist.strmHasPlaylists = Data::jsonArraySize(jsonMember(root, "top_tracks")) > 0;
    return artist;
}

void qobuzCopyFavoriteDates(std::vector<Data::Album>& albums, const std::vector<Data::Album>& favorites)
{
    std::unordered_map<std::string, std::optional<double>> dates;
    // emplace doesn't overwrite, so the first of several favourites with one id decides the date.
    // An album with a match takes that date even if it is empty; one without a match keeps its
    // own.
    for (const auto& favorite : favorites) dates.emplace(favorite.parentDeviceOrStreamingId, favorite.favoritedDate);
    for (auto& album : albums)
        if (const auto found = dates.find(album.parentDeviceOrStreamingId); found != dates.end())
            album.favoritedDate = found->second;
}

namespace {

// The albums' favourite dates from the client's favourite albums, read under their lock.
void copyFavoriteDates(const QobuzClient& client, std::vector<Data::Album>& albums)
{
    // The lock spans the whole copy because the favourites are walked by reference, and the list
    // must not change under that walk. Nothing is fetched or called back while it is held.
    std::lock_guard lock(client.favoritesMutex);
    qobuzCopyFavoriteDates(albums, client.favoriteAlbums);
}

using ArtistItems = std::vector<Data::Artist>;

// The similar and favourite artists: pages of 20 under "artists", a total on each.
QobuzPagedCall<Data::Artist> artistListCall(std::string address, const std::string& name)
{
    QobuzPagedCall<Data::Artist> call;
    call.address = std::move(address);
    call.pageSize = kArtistsPage;
    call.texts = {"Qobuz " + name + " error: ", "Qobuz " + name + " error no json"};
    call.errorStatusFails = true;
    // Built here and captured by value: `name` is a reference to the caller's text, which may be
    // gone by the time a page is read.
    const std::string listLine = "Qobuz " + name + " error";
    call.readPage = [listLine](const JsonValue& root, ArtistItems& items, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue* artists = jsonMember(root, "artists");
        // A missing "artists" object and a missing total end in the same fault. Past the check
        // `artists` is known to be an object, which is what makes the dereference for "items"
        // valid.
        const auto total = Data::jsonIsObject(artists) ? Data::jsonInt32(jsonMember(*artists, "total")) : std::nullopt;
        if (!total) throw QobuzReplyFault(listLine);
        const JsonValue* array = jsonMember(*artists, "items");
        // Taken from the raw array, so a page whose artists are all refused is still not an empty
        // one.
        empty = Data::jsonArraySize(array) == 0;
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
            try {
                items.push_back(qobuzArtistFromJson(Data::jsonArrayElement(*array, i)));
            } catch (...) {
            }
        }
        return *total;
    };
    return call;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Similar and favourite artists, top tracks, the playlist search.

void QobuzClient::getSimilarArtists(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                    ArtistListCallback callback)
{
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    // The address is completed here, from this client's endpoints, so the posted task needs
    // nothing more from `this`.
    auto call = artistListCall(m_endpoints.apiBase + "/artist/getSimilarArtists?artist_id=" + std::to_string(artistId),
                               "getArtistSimilarArtists");
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Artist>(weak, call, from, count, callback);
    });
}

void QobuzClient::getFavoriteArtists(std::int32_t, std::int32_t, std::int64_t offset, std::int64_t count,
                                     ArtistListCallback callback)
{
    // A list model waits for its answer: signed out is one too.
    if (!isLoggedIn()) {
        // Runs on the caller's thread, before any task is posted.
        callback(false, 0, {});
        return;
    }
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    auto call = artistListCall(m_endpoints.apiBase + "/favorite/getUserFavorites?type=artists", "getArtistsFavorites");
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Artist>(weak, call, from, count, callback);
    });
}

// The tracks are taken from the artist page, whose address carries no offset or limit, so the
// reader cuts the range asked for out of the complete list.
void QobuzClient::getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                     TrackListCallback callback)
{
    struct TopTracks {
        std::int64_t count = 0;
        std::vector<Data::Track> tracks;
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    QobuzSingleCall<std::optional<TopTracks>> call;
    call.address = artistPageAddress(m_endpoints, artistId, false);
    call.texts = {"Qobuz getArtistTopTracks error: ", "Qobuz getArtistTopTracks json error"};
    call.errorStatusFails = true;
    call.read = [weak, offset, limit](const JsonValue& root) -> std::optional<std::optional<TopTracks>> {
        TopTracks top;
        const JsonValue* array = jsonMember(root, "top_tracks");
        // Locked once for the whole reply, which keeps the client alive while its favourites are
        // searched. If it is already gone, the tracks are still delivered, just without dates from
        // the favourites.
        const auto self = weak.lock();
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
            try {
                Data::Track track = qobuzTrackFromJson(Data::jsonArrayElement(*array, i));
                if (self) {
                    // Held for one track's search only, so other users of the favourites get a
                    // turn between tracks; the JSON conversion above runs without it.
                    std::lock_guard lock(self->favoritesMutex);
                    const auto& favorites = self->favoriteTracks;
                    const auto found = std::find_if(favorites.begin(), favorites.end(), [&](const Data::Track& f) {
                        return f.locationDevOrStreamingId == track.locationDevOrStreamingId;
                    });
                    if (found != favorites.end()) track.favoritedDate = found->favoritedDate;
                }
                top.tracks.push_back(std::move(track));
            } catch (...) {
            }
        }
        // Counted before the cut, so callers learn how many readable tracks there are, not how
        // many they get. With 10 tracks, offset 8 and limit 5, two are delivered and the count is
        // 10.
        top.count = static_cast<std::int64_t>(top.tracks.size());
        // Compared as unsigned: a negative limit keeps everything after the offset.
        const auto from = std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), top.tracks.size());
        // The offset was capped at the size, so 12 on a list of 10 erases everything; uncapped,
        // the iterator would run past the end. A negative offset turns into a huge unsigned number
        // and has the same effect.
        top.tracks.erase(top.tracks.begin(), top.tracks.begin() + static_cast<std::ptrdiff_t>(from));
        if (top.tracks.size() > static_cast<std::uint64_t>(limit)) top.tracks.resize(static_cast<std::size_t>(limit));
        return std::optional<TopTracks>(std::move(top));
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<TopTracks> top) {
        // An empty value is the `failure` set above; a page without top tracks arrives here as a
        // success with count 0.
        if (!top) {
            callback(false, 0, {});
            return;
        }
        callback(true, top->count, std::move(top->tracks));
    };
    qobuzSend(*this, std::move(call));
}

void QobuzClient::searchPlaylists(const std::string& query, std::int64_t offset, std::int64_t limit,
                                  PlaylistListCallback callback)
{
    struct Found {
        std::int64_t total = 0;
        std::vector<Data::Playlist> playlists;
    };
    QobuzSingleCall<std::optional<Found>> call;
    // A limit of -1 is sent as 0, and one above kQobuzSearchLimit as that limit.
    call.address = m_endpoints.apiBase + "/catalog/search?query=" + queryValue(query) +
                   "&offset=" + std::to_string(qobuzFromOffset(offset)) +
                   "&limit=" + std::to_string(std::clamp<std::int64_t>(limit, 0, kQobuzSearchLimit)) + "&type=playlists";
    call.texts = {"Qobuz searchCatalog error: ", "Qobuz searchCatalog error no json"};
    call.errorStatusFails = true;
    // Copied when the call is made, so each playlist of the reply is read for the same user and
    // the reader needs no access to the client.
    const std::string userId = session().userId;
    call.read = [userId](const JsonValue& root) -> std::optional<std::optional<Found>> {
        Found found;
        const JsonValue* playlists = jsonMember(root, "playlists");
        // A reply without playlists is a success with nothing found, not a failure.
        if (!Data::jsonIsObject(playlists)) return std::optional<Found>(std::move(found));
        // This is the service's figure, not the number of playlists read: those the reader refuses
        // below are still part of it, and a missing total counts as 0.
        found.total = Data::jsonInt32(jsonMember(*playlists, "total")).value_or(0);
        const JsonValue* items = jsonMember(*playlists, "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            const JsonValue& item = Data::jsonArrayElement(*items, i);
            if (!Data::jsonIsObject(&item)) continue;
            try {
                found.playlists.push_back(qobuzPlaylistFromJson(item, userId));
            } catch (...) {
            }
        }
        return std::optional<Found>(std::move(found));
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<Found> found) {
        if (!found) {
            callback(false, 0, {});
            return;
        }
        callback(true, found->total, std::move(found->playlists));
    };
    qobuzSend(*this, std::move(call));
}

// ---------------------------------------------------------------------------------------
// The artist page, releases, compilations and playlists.

void QobuzClient::getArtist(std::int64_t artistId, ArtistCallback callback)
{
    QobuzSingleCall<std::optional<Data::Artist>> call;
    call.address = artistPageAddress(m_endpoints, artistId, false);
    call.texts = {"Qobuz getArtist error: ", "Qobuz getArtist json error"};
    // Copied out of the endpoints so that the reader can build the portrait addresses without
    // holding the client.
    const QobuzPortraitPrefixes prefixes{m_endpoints.portraitLargePrefix, m_endpoints.portraitSmallPrefix,
                                         m_endpoints.portraitThumbnailPrefix};
    call.read = [prefixes](const JsonValue& root) -> std::optional<std::optional<Data::Artist>> {
        return std::optional<Data::Artist>(qobuzArtistPageFromJson(root, prefixes));
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<Data::Artist> artist) {
        const bool ok = artist.has_value();
        callback(ok, std::move(artist));
    };
    qobuzSend(*this, std::move(call));
}

namespace {

using AlbumItems = std::vector<Data::Album>;

// The albums of one list, delivered from a task of the global queue.
QobuzSingleCall<std::optional<AlbumItems>> pooledAlbums(StreamingServiceClient::AlbumListCallback callback)
{
    // The caller still has to fill in the address, the texts and the reader; this sets only what
    // the release and compilation lists have in common.
    QobuzSingleCall<std::optional<AlbumItems>> call;
    call.failure = std::nullopt;
    call.onPool = true;
    call.deliver = [callback = std::move(callback)](std::optional<AlbumItems> albums) {
        if (!albums) {
            callback(false, 0, {});
            return;
        }
        // The size is taken in a statement of its own: within the call below, the order of
        // arguments is unspecified and the list might already have been moved away. It counts the
        // albums delivered, not a total from the service.
        const auto count = static_cast<std::int64_t>(albums->size());
        callback(true, count, std::move(*albums));
    };
    return call;
}

// The group types of an artist's releases and the album format each stands for.
std::optional<std::int32_t> releaseFormat(std::string type)
{
    // The table below is in lower case, so "epSingle" becomes "epsingle" and gives 2. Only ASCII
    // letters are changed, and `type` is a copy, so the caller's text stays as it was.
    for (char& c : type)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const std::vector<std::pair<std::string_view, std::int32_t>> formats = {
        {"album", 0}, {"epsingle", 2}, {"live", 3}, {"compilation", 4}, {"other", 5}};
    for (const auto& [name, format] : formats)
        if (type == name) return format;
    // An unknown type has no format, and getArtistAlbums leaves out its whole group.
    return std::nullopt;
}

}  // namespace

// The offset and the count are not used: everything usable in the page's releases is delivered in
// one answer.
void QobuzClient::getArtistAlbums(std::int64_t artistId, std::int64_t, std::int64_t, AlbumListCallback callback)
{
    auto call = pooledAlbums(std::move(callback));
    call.address = artistPageAddress(m_endpoints, artistId, true);
    call.texts = {"Qobuz getArtistAlbums error: ", "Qobuz getArtistAlbums json error"};
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    call.read = [weak](const JsonValue& root) -> std::optional<std::optional<AlbumItems>> {
        const JsonValue* releases = jsonMember(root, "releases");
        // The empty outer optional says that the reply was not as expected; a releases array with
        // nothing usable in it gives an empty list instead.
        if (!Data::jsonIsArray(releases)) return std::nullopt;
        AlbumItems albums;
        for (std::size_t g = 0; g < Data::jsonArraySize(releases); ++g) {
            const JsonValue& group = Data::jsonArrayElement(*releases, g);
            // For a group that is not an object this finds no type, so the loop moves on before it
            // looks for "items" in it.
            const auto type = textToZero(&group, "type");
            const auto format = type ? releaseFormat(*type) : std::nullopt;
            if (!format) continue;
            const JsonValue* items = jsonMember(group, "items");
            for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
                try {
                    Data::Album album = qobuzAlbumFromJson(Data::jsonArrayElement(*items, i));
                    if (!album.isStreamable) continue;
                    // The group decides the format and replaces what the album reader set, so an
                    // album listed under "live" gets 3.
                    album.musicalFormat = *format;
                    albums.push_back(std::move(album));
                } catch (...) {
                }
            }
        }
        // Done once for the finished list, so the favourites are locked a single time. If the
        // client is gone, the albums go out without these dates.
        if (const auto self = weak.lock()) copyFavoriteDates(*self, albums);
        return std::optional<AlbumItems>(std::move(albums));
    };
    qobuzSend(*this, std::move(call));
}

// 1 is left out because getArtistAlbumsOfType sends "epSingle" for both 1 and 2; a caller going
// through all types would otherwise fetch those releases twice.
std::vector<std::int32_t> QobuzClient::artistAlbumTypes() const
{
    return {0, 2, 3, 4, 5};
}

void QobuzClient::getArtistAlbumsOfType(std::int64_t artistId, std::int32_t format, std::int64_t offset,
                                        std::int64_t count, FormatAlbumsCallback callback)
{
    static const std::vector<std::pair<std::int32_t, std::string_view>> types = {
        {0, "album"}, {1, "epSingle"}, {2, "epSingle"}, {3, "live"}, {4, "compilation"}, {5, "other"}};
    QobuzPagedCall<Data::Album> call;
    call.address = m_endpoints.apiBase + "/artist/getReleasesGrid?artist_id=" + std::to_string(artistId);
    // The values in the table are distinct, so at most one type is added. A format outside 0 to 5
    // adds none, and the request goes out without a release type.
    for (const auto& [value, name] : types)
        if (value == format) call.address += "&release_type=" + std::string(name);
    call.address += "&sort=release_date&order=desc";
    call.pageSize = kReleasesPage;
    call.texts = {"Qobuz getArtistAlbumsOfType error: ", "Qobuz getArtistAlbumsOfType error no json"};
    // The grid gives no total, only whether more follows: a page without more ends the list.
    auto more = std::make_shared<bool>(true);
    // `more` has two readers: the value returned to the fetch depends on it, and the final
    // callback passes on what the last page left in it.
    call.readPage = [format, more](const JsonValue& root, AlbumItems& albums, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue* items = jsonMember(root, "items");
        empty = Data::jsonArraySize(items) == 0;
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            try {
                Data::Album album = qobuzAlbumFromJson(Data::jsonArrayElement(*items, i));
                // Set to the format asked for, not to one derived from the type name, so a request
                // for 1 gives albums marked 1 although 1 and 2 share a name.
                album.musicalFormat = format;
                albums.push_back(std::move(album));
            } catch (...) {
            }
        }
        *more = !empty && Data::jsonIsTrue(jsonMember(root, "has_more"));
        // While more follows, the largest number stands in for the unknown total, so no position
        // reaches it; the last page returns 0, which any position has reached. An empty page
        // counts as the last whatever "has_more" says.
        return *more ? std::numeric_limits<std::int64_t>::max() : 0;
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    // Answers at once on the caller's thread, without a request: success, more to come, no albums.
    if (count < 1) {
        callback(true, true, {});
        return;
    }
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), more, from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        // The lambda refers to the task's captures, so the fetch has to call it before it returns.
        // The total is ignored, as it is only the marker made by the page reader.
        qobuzPagedFetch<Data::Album>(weak, call, from, count, [&](bool ok, std::int64_t, AlbumItems albums) {
            if (!ok) {
                callback(false, false, {});
                return;
            }
            // Applied to the joined list, not page by page, so the favourites are locked just
            // once.
            if (const auto self = weak.lock()) copyFavoriteDates(*self, albums);
            callback(true, *more, std::move(albums));
        });
    });
}

// Uses the same page address as getArtistAlbums but reads its "tracks_appears_on" part. The offset
// and the count are not used here either.
void QobuzClient::getArtistCompilations(std::int64_t artistId, std::int64_t, std::int64_t,
                                        AlbumListCallback callback)
{
    auto call = pooledAlbums(std::move(callback));
    call.address = artistPageAddress(m_endpoints, artistId, true);
    call.texts = {"Qobuz getArtistAlbumsAppearingOn error: ", "Qobuz getArtistAlbumsAppearingOn json error"};
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    call.read = [weak](const JsonValue& root) -> std::optional<std::optional<AlbumItems>> {
        const JsonValue* appearances = jsonMember(root, "tracks_appears_on");
        if (!Data::jsonIsArray(appearances)) return std::nullopt;
        // Passing false keeps each album's own format, where the artist readers mark the same
        // albums as compilations. Several tracks from one album still give a single entry.
        auto albums = readAppearances(appearances, false);
        if (const auto self = weak.lock()) copyFavoriteDates(*self, albums);
        return std::optional<AlbumItems>(std::move(albums));
    };
    qobuzSend(*this, std::move(call));
}

void QobuzClient::getArtistPlaylists(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                     PlaylistListCallback callback)
{
    QobuzSingleCall<std::optional<std::vector<Data::Playlist>>> call;
    // A negative limit is sent as 0, and no upper bound is applied.
    call.address = m_endpoints.apiBase + "/artist/get?artist_id=" + std::to_string(artistId) +
                   "&extra=playlists&offset=" + std::to_string(qobuzFromOffset(offset)) +
                   "&limit=" + std::to_string(std::max<std::int64_t>(limit, 0));
    call.texts = {"Qobuz getArtistPlaylists error: ", "Qobuz getArtistPlaylists json error"};
    call.onPool = true;
    const std::string userId = session().userId;
    call.read = [userId](const JsonValue& root) -> std::optional<std::optional<std::vector<Data::Playlist>>> {
        const JsonValue* array = jsonMember(root, "playlists");
        // Here a reply without the array is reported as unexpected, while searchPlaylists takes a
        // missing "playlists" object for an empty result.
        if (!Data::jsonIsArray(array)) return std::nullopt;
        std::vector<Data::Playlist> playlists;
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
            const JsonValue& item = Data::jsonArrayElement(*array, i);
            if (!Data::jsonIsObject(&item)) continue;
            try {
                playlists.push_back(qobuzPlaylistFromJson(item, userId));
            } catch (...) {
            }
        }
        return std::optional<std::vector<Data::Playlist>>(std::move(playlists));
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<std::vector<Data::Playlist>> playlists) {
        if (!playlists) {
            callback(false, 0, {});
            return;
        }
        // This is the number of playlists in this answer, not how many the artist has in all, so
        // it can't tell a caller whether more follow. It is taken before the move that empties the
        // list.
        const auto count = static_cast<std::int64_t>(playlists->size());
        callback(true, count, std::move(*playlists));
    };
    qobuzSend(*this, std::move(call));
}

}  // namespace Corvelane::Streaming
