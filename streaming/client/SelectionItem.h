#pragma once
// One tile of a selection grid as a streaming client gives it: a browse section, a playlist
// tag or a genre of a service. A plain value; the pages turn it into their own tiles.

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
    std::string id;  // the entry's key at the service
    Service service = Service::Qobuz;
    SelectionItemType type = SelectionItemType::childFilter;
    std::string name;  // the title shown
    std::string imageUri;
    std::string streamingImageId;
    // What the entry lists, a mask of `ContentKind` (1 tracks, 2 albums, 4 artists, 8 playlists).
    std::int32_t contentKinds = 0;
};

}  // namespace Corvelane::Streaming
