#pragma once
// One sort criterion of a track list: a sort key number and its direction.

#include "foundation/records/JsonTypes.h"

#include <cstdint>

namespace Corvelane::Data {

struct TrackSortDescriptor {
    // Key numbers the preferences use: 1 artist, 2 album title, 3 album artist, 12 track
    // number, 13 disc number, 31 file location.
    std::int32_t key = 0;
    bool ascending = true;

    // Writes {"key":n,"asc":flag} where the writer stands. Any thread.
    void toJson(JsonWriter& writer) const;
    // Reads {"key": 32-bit integer, "asc": flag}; throws std::runtime_error("Unable to
    // construct from JSON object") otherwise. "asc" is true only for JSON true. Any thread.
    static TrackSortDescriptor fromJson(const JsonValue& object);

    bool operator==(const TrackSortDescriptor&) const = default;
};

}  // namespace Corvelane::Data
