// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/NavItem.h"

#include "foundation/records/EnumNames.h"

namespace Corvelane::Data {

namespace {
using T = NavViewType;
// Rows are found by a linear search, so their order has no effect, but their number must equal
// navViewTypeCount. A row too many does not compile; a count raised without a row leaves a slot
// holding NavViewType::empty and an empty name, and empty text would then be read as a page kind.
// The names are what JSON holds, so after a change to one, items stored under the old name read
// back as the empty page.
constexpr EnumNames<NavViewType, navViewTypeCount> kNames({{
    {T::empty, "empty"},
    {T::settings, "settings"},
    {T::pdfViewer, "pdfViewer"},
    {T::dynamicsBatchAnalyzer, "dynamicsBatchAnalyzer"},
    {T::albumsList, "albumsList"},
    {T::albumsFavorites, "albumsFavorites"},
    {T::albumDetails, "albumDetails"},
    {T::artistsList, "artistsList"},
    {T::artistsFavorites, "artistsFavorites"},
    {T::artistDetails, "artistDetails"},
    {T::tracksList, "tracksList"},
    {T::tracksFavorites, "tracksFavorites"},
    {T::tracksPlayQueue, "tracksPlayQueue"},
    {T::tracksHistory, "tracksHistory"},
    {T::playlistsBrowse, "playlistsBrowse"},
    {T::playlistDetails, "playlistDetails"},
    {T::tidalMyMix, "tidalMyMix"},
    {T::streamingBrowseSelection, "streamingBrowseSelection"},
    {T::streamingBrowse, "streamingBrowse"},
    {T::streamingFavorites, "streamingFavorites"},
    {T::streamingPurchased, "streamingPurchased"},
    {T::streamingGenresSelection, "streamingGenresSelection"},
    {T::streamingGenre, "streamingGenre"},
    {T::radiosBrowse, "radiosBrowse"},
    {T::radiosSelection, "radiosSelection"},
    {T::radiosFavorites, "radiosFavorites"},
    {T::globalSearch, "globalSearch"},
    {T::searchAlbums, "searchAlbums"},
    {T::searchArtists, "searchArtists"},
    {T::searchTracks, "searchTracks"},
    {T::searchPlaylists, "searchPlaylists"},
    {T::searchRadios, "searchRadios"},
    {T::localTrash, "localTrash"},
    {T::localFoldersBrowse, "localFoldersBrowse"},
    {T::localGenresBrowse, "localGenresBrowse"},
}});
}  // namespace

// The view points into the table's string literals, so it stays valid after the call.
std::string_view navViewTypeName(NavViewType type)
{
    return kNames.name(type);
}

// Case counts: "albumdetails" finds nothing.
std::optional<NavViewType> navViewTypeFromName(std::string_view name)
{
    return kNames.value(name);
}

}  // namespace Corvelane::Data
