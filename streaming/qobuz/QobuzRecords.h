// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qobuz track and album objects turned into the shared streaming records. Each reads only
// the members it knows, through checked accessors, and throws std::runtime_error("json
// error") when an object lacks its identity; every other member that is missing or of
// another kind leaves its field at the record's default.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/SearchResultItem.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "streaming/client/SelectionItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Streaming {

// A track of a list, playlist, search, album or single-track reply. Any thread.
Data::Track qobuzTrackFromJson(const Data::JsonValue& value);
// An album object, with its tracks when the reply carries them; one bad track ends the
// whole album. Any thread.
Data::Album qobuzAlbumFromJson(const Data::JsonValue& value);

// A playlist object (a pick, a user's own or followed playlist, a search or artist result, a
// playlist with its tracks). `userId` is the signed-in user's: a playlist they own is
// streamingNormal, any other streamingShared. Tracks the track reader refuses are left out.
// Any thread.
// With `tracks` given, the tracks go there instead of into the record (a page joining a list
// it assembles itself).
Data::Playlist qobuzPlaylistFromJson(const Data::JsonValue& value, const std::string& userId,
                                     std::vector<Data::Track>* tracks = nullptr);
// A tracklist the service makes for the listener; its id is "_dynamic-tracks/" + its kind.
// Any thread.
Data::Playlist qobuzDynamicTracklistFromJson(const Data::JsonValue& value, std::vector<Data::Track>* tracks = nullptr);
// An artist of a list or search reply: its images, biography, albums and appearances (each
// appearance once, as a compilation), favourite date. Throws "json error" without an integer
// "id" and a text "name"; an album that cannot be read is left out. Any thread.
Data::Artist qobuzArtistFromJson(const Data::JsonValue& value);

// Where an artist page's portraits live: each prefix is followed by the portrait's name and
// extension. An empty prefix gives no address.
struct QobuzPortraitPrefixes {
    std::string large;
    std::string small;
    std::string thumbnail;
};
// The artist page ("/artist/page"): the name under "display", the portraits, the biography
// without its outer paragraph, albums and appearances. A portrait whose name is not of
// [0-9A-Za-z_-] or whose extension is not one to five letters and digits gives no address.
// Throws "json error" without an integer "id" and a "name" object holding a text "display".
Data::Artist qobuzArtistPageFromJson(const Data::JsonValue& root, const QobuzPortraitPrefixes& prefixes);

// Gives each album that is among `favorites` (by streaming id) that favourite's date.
void qobuzCopyFavoriteDates(std::vector<Data::Album>& albums, const std::vector<Data::Album>& favorites);

// The most popular match of a search: the hit as the search shows it, and the record it
// was made from (none for a playlist).
struct QobuzMostPopular {
    Data::SearchResultItem item;
    std::optional<Data::Track> track;
    std::optional<Data::Album> album;
    std::optional<Data::Artist> artist;
};
// The first item of "most_popular" when it is a track, album, artist or playlist the
// readers take; nothing otherwise. Throws QobuzReplyFault without a "most_popular" object.
std::optional<QobuzMostPopular> qobuzMostPopularFromJson(const Data::JsonValue& root, const std::string& userId);

// The playlist tags of a "/playlist/getTags" reply as tiles of playlists: each tag's "slug"
// with its name in `languageCode` from the JSON text "name_json" (read as a document of its
// own; no other language stands in). A tag without them is left out. Nothing when the root
// has no "tags" array. Any thread.
std::optional<std::vector<SelectionItem>> qobuzPlaylistTagsFromJson(const Data::JsonValue& root,
                                                                    const std::string& languageCode);
// The genres of a "/genre/list" reply as tiles with `contentKinds`, after the all-genres tile
// (no id, the "FilterCriteriaAllGenres" text with the number of genres). A genre without an
// integer "id" and a text "name" is left out. Nothing without "genres" holding an "items"
// array. Any thread.
std::optional<std::vector<SelectionItem>> qobuzGenresFromJson(const Data::JsonValue& root, std::int32_t contentKinds);
// Whether a favourite edit's reply says the service made the change: "status" is the text
// "success", exactly.
bool qobuzEditSucceeded(const Data::JsonValue& root);
// One page of purchased tracks into `tracks`; gives the "tracks" total and sets `albumsTotal`
// when the page carries one. Throws QobuzReplyFault without a "tracks" object or its integer
// "total". `empty` when the page has no items. Any thread.
std::int64_t qobuzPurchasedTracksPage(const Data::JsonValue& root, std::vector<Data::Track>& tracks, bool& empty,
                                      std::int64_t& albumsTotal);

// The ids of a "/purchase/getUserPurchasesIds" reply: each item's integer "id", in order.
// Throws QobuzReplyFault without a "tracks" object. Any thread.
std::vector<std::int64_t> qobuzPurchasedTrackIdsFromJson(const Data::JsonValue& root);
// One page of a favourite or purchased album list into `items`; gives the "albums" total.
// Throws QobuzReplyFault, its line naming the call `name`, without an "albums" object or its
// integer "total". Any thread.
std::int64_t qobuzAlbumListPage(const Data::JsonValue& root, const std::string& name, std::vector<Data::Album>& items,
                                bool& empty);

// The prefix of a dynamic tracklist's streaming id.
inline constexpr std::string_view kDynamicTracklistPrefix = "_dynamic-tracks/";

// Bounds on what a reply may claim of its audio: outside them the record keeps its default.
inline constexpr double kMaxSampleRateHz = 24576000.0;  // 24.576 MHz, DSD 512 at its highest
inline constexpr std::int32_t kMaxBitDepth = 64;
inline constexpr std::int32_t kMaxChannels = 64;

}  // namespace Corvelane::Streaming
