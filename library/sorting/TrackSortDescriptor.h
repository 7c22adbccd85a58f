#pragma once
// One sort criterion of a track list: a sort key number and its direction.

#include "foundation/records/JsonTypes.h"
#include "library/tracks/TrackListEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

struct TrackSortDescriptor {
    // Key numbers the preferences use: 1 artist, 2 album title, 3 album artist, 12 track
    // number, 13 disc number, 31 file location.
    std::int32_t key = 0;
    bool ascending = true;

    static constexpr std::int32_t kFirstKey = 0;
    static constexpr std::int32_t kLastKey = 32;

    // Writes {"key":n,"asc":flag} where the writer stands. Any thread.
    void toJson(JsonWriter& writer) const;
    // Reads {"key": 32-bit integer, "asc": flag}; throws std::runtime_error("Unable to
    // construct from JSON object") otherwise. "asc" is true only for JSON true. Any thread.
    static TrackSortDescriptor fromJson(const JsonValue& object);

    bool operator==(const TrackSortDescriptor&) const = default;

    // Whether the key names a column; keys from outside are checked with this before they
    // reach sqlOrderTerm.
    static bool isValidKey(std::int32_t key) { return key >= kFirstKey && key <= kLastKey; }

    // The ORDER BY term for a table alias; empty for a key outside 0 to 32, so that a key
    // from outside can never put text of its own into a statement. Any thread.
    static std::string sqlOrderTerm(const TrackSortDescriptor& descriptor, const std::string& alias);

    // Replaces the binary keys held by the entries' sortValue with the readable text the
    // key sorts on, loading one track per run of equal keys. Database thread.
    static void sortTextsOfTracks(const TrackSortDescriptor& descriptor, std::vector<TrackListEntry>& entries,
                                  LibraryDatabase* database);
};

// " ORDER BY " and the terms of every descriptor for the alias, or nothing when a key is
// out of range (the caller then refuses the request). Any thread.
std::optional<std::string> orderByClause(const std::vector<TrackSortDescriptor>& descriptors,
                                         const std::string& alias);

}  // namespace Corvelane::Data
