// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tile of a grid of albums, playlists, radios or podcasts, as the album queries of the
// library fill it and the grid list models show it. A plain value.

#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"
#include "foundation/records/TileCopyCount.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct VignetteItem {
    std::optional<Streaming::Service> service;
    bool isPlaylist = false;
    int64_t albumId = 0;
    Data::ObjectSource objectSource = Data::ObjectSource::library;
    std::string streamingId;
    std::string title;
    std::string subtitle;
    std::string imageUri;
    std::vector<std::string> imageUrls;
    // The library image shown, as a "localdb://image/" address.
    std::optional<int64_t> imageId;
    // Order text of the grid; never part of the tile's JSON.
    std::string sortText;
    std::string groupingKeyValue;
    // Text, or the raw bytes of a sort key when the grid is grouped by album artist.
    std::string groupPredValue;
    bool canFavorite = true;
    bool favorite = false;
    int32_t mqa = 0;
    bool hiRes = false;
    bool playable = true;
    // A playlist of the iTunes library: albumId is its persistent id there.
    bool isItunes = false;
    [[no_unique_address]] TileCopyCount copies;

    bool operator==(const VignetteItem&) const = default;
};

// Whether `identifier` is one of `ids`, or holds "@" directly followed by one of them (a
// network share named "user@host" is reachable while "host" is). Any thread.
bool idSetContains(const std::set<std::string>& ids, const std::string& identifier);

}  // namespace Corvelane::Controller
