// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tile of a selection grid: a browse section, playlist tag, category or genre of a streaming
// service, or a country, language or genre of the radio directory. A plain value, the one record
// from the clients to the pages.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <string>

namespace Corvelane::Streaming {

enum class SelectionItemType : std::int32_t {
    // The tile opens a further selection.
    childFilter = 0,
    // The tile opens a final list.
    finalFilter = 1,
};

struct SelectionItem {
    // The entry's key at its source; becomes the navigation item's stringId.
    std::string id;
    Service service = Service::Qobuz;
    SelectionItemType type = SelectionItemType::childFilter;
    std::string name;  // the title shown
    // "localasset://" + an asset name, or an image address.
    std::string imageUri;
    std::string streamingImageId;
    // What the entry lists, a mask of `ContentKind` (1 tracks, 2 albums, 4 artists, 8 playlists);
    // the page it opens reads it as its navigation item's integerId.
    std::int32_t contentKinds = 0;

    bool operator==(const SelectionItem&) const = default;
};

}  // namespace Corvelane::Streaming
