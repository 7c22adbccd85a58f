// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/StackContentKind.h"

#include <array>

namespace Corvelane::Data {

namespace {

// Converts section kinds to names and back by position: a kind's number is its index in this
// array. The order is therefore the stored numbering, and inserting or moving a name renumbers
// others. One function indexes the array after a range check, the other searches it from the
// start. A list shorter than kStackContentKindCount would still compile and leave empty names at
// its end.
constexpr std::array<std::string_view, kStackContentKindCount> kNames = {
    "emptyView", "pdfView", "generalSettings", "detailedAudioSettings", "dynamicsBatchAnalyzer",
    "selectionStreamingBrowse", "selectionStreamingGenre", "selectionRadios", "globalSearch", "albumsFavorites",
    "albumsLocal", "albumsItunes", "albumsLocalArtist", "albumsSearch", "albumsOthersFromArtist",
    "albumsStreamingSimilar", "albumsStreamingFavorites", "albumsStreamingPurchased", "albumsStreamingFeatured",
    "albumsOfStreamingArtist", "playlistsWithArtist", "albumsInStreamingPlaylist", "playlistsSearch",
    "playlistsBrowse", "radioStations", "radioPodcasts", "radioRelatedStations", "radiosSearch",
    "radiosFavorites", "podcastStations", "artistsLocal", "artistsFavorites", "artistsSearch",
    "artistsStreamingFavorites", "artistsStreamingSimilar", "tracksOfAlbum", "tracksSearch", "tracksFavorites",
    "tracksLocal", "tracksLocalTrashed", "tracksItunes", "tracksPlayQueue", "tracksHistory",
    "tracksStreamingArtistTopTracks", "tracksStreamingFavorite", "tracksStreamingPurchased",
    "tracksStreamingFeatured", "tracksOfStreamingPlaylist", "tracksOfMyMix", "localFoldersBrowse",
    "localFolderTracks", "localFolderAlbums", "localGenresBrowse", "localGenreTracks", "localGenreAlbums"};

}  // namespace

std::string_view stackContentKindName(StackContentKind kind)
{
    // The number is signed and may come from a client, so both ends are checked before the cast:
    // -1 would turn into a huge index.
    if (kind < 0 || kind >= kStackContentKindCount) return {};
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<StackContentKind> stackContentKindFromName(std::string_view name)
{
    // The comparison is exact and case-sensitive; "globalSearch" is found at index 8 and returns
    // 8.
    for (StackContentKind kind = 0; kind < kStackContentKindCount; ++kind)
        if (kNames[static_cast<std::size_t>(kind)] == name) return kind;
    return std::nullopt;
}

}  // namespace Corvelane::Data
