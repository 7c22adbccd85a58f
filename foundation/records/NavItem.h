// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The descriptor of a page of the main content area: what the navigation history records,
// what the sidebar opens and what remote clients ask for.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// The kinds of pages. Stored by name in JSON; the numbers only order the table.
enum class NavViewType : int {
    empty = 0,
    settings,
    pdfViewer,
    dynamicsBatchAnalyzer,
    albumsList,
    albumsFavorites,
    albumDetails,
    artistsList,
    artistsFavorites,
    artistDetails,
    tracksList,
    tracksFavorites,
    tracksPlayQueue,
    tracksHistory,
    playlistsBrowse,
    playlistDetails,
    tidalMyMix,
    streamingBrowseSelection,
    streamingBrowse,
    streamingFavorites,
    streamingPurchased,
    streamingGenresSelection,
    streamingGenre,
    radiosBrowse,
    radiosSelection,
    radiosFavorites,
    globalSearch,
    searchAlbums,
    searchArtists,
    searchTracks,
    searchPlaylists,
    searchRadios,
    localTrash,
    localFoldersBrowse,
    localGenresBrowse,
};
inline constexpr int navViewTypeCount = 35;

// The JSON name of a page kind; empty for a value outside the table. Any thread.
std::string_view navViewTypeName(NavViewType type);
// The page kind of exactly one of the names; nothing for any other text. Any thread.
std::optional<NavViewType> navViewTypeFromName(std::string_view name);

// Where a list was scrolled to, restored when the page is shown again.
struct NavScrollState {
    int64_t firstVisibleItem = 0;
    int64_t expandedItem = 0;
    bool operator==(const NavScrollState&) const = default;
};

// The content stack extends this record with the page's own state; the fields below are
// the ones that travel as JSON.
struct NavItem {
    bool isChildOfPrevnavItem = false;
    std::string name;
    std::string rootName;
    NavViewType viewType = NavViewType::empty;
    std::optional<Streaming::Service> service;
    int64_t integerId = -1;
    std::string stringId;
    std::string otherStringId;
    bool option = false;
    std::optional<NavScrollState> scrollState;

    bool operator==(const NavItem&) const = default;
};

}  // namespace Corvelane::Data
