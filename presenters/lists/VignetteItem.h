#pragma once
// One tile of a grid: an album, a playlist, a radio station or a podcast, from the library
// or a streaming service. A plain value record.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct VignetteItem {
    std::optional<Streaming::Service> service;
    bool isPlaylist = false;
    std::int64_t localId = 0;
    Data::ObjectSource objectSource = Data::ObjectSource::library;
    std::string streamingId;
    std::string title;
    std::string subtitle;
    std::string imageUri;
    std::vector<std::string> imageUrls;
    std::optional<std::int64_t> imageId;
    std::string indexKey;
    std::string groupingKeyValue;
    std::string groupPredValue;
    bool canFavorite = true;
    bool favorite = false;
    std::int32_t mqa = 0;
    bool isHiRes = false;
    bool isPlayable = true;
    bool isItunes = false;

    // The tile as a remote client reads it. Any thread.
    void writeJson(Data::JsonWriter& writer) const;
};

}  // namespace Corvelane::Controller
