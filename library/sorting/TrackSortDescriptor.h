// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sort criterion of a track list: a sort key number and its direction.

#include "foundation/records/JsonTypes.h"
#include "library/sorting/TrackSortValues.h"
#include "library/tracks/TrackListEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class Track;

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
    // from outside can never put text of its own into a statement. The file location and
    // the plain text keys (genre, grouping, instrument, period, style, comment) order
    // through collated_string, as their in-memory comparison does. Any thread.
    static std::string sqlOrderTerm(const TrackSortDescriptor& descriptor, const std::string& alias);
    // The key's column for the alias (never wrapped), for queries that select the sort
    // values; empty for a key outside 0 to 32. Any thread.
    static std::string sqlColumn(const TrackSortDescriptor& descriptor, const std::string& alias);
    // The localised name of a key; empty outside 0 to 32. Any thread.
    static std::string keyDisplayName(std::int32_t key);

    // Three-way comparison of one key: 0 when `first` goes before `second` in the
    // descriptor's direction, 1 when the key does not separate them, 2 when it goes after.
    // Absent values come first in ascending order. Any thread.
    static int compareSortValues(const TrackSortDescriptor& descriptor, const TrackSortValues& first,
                                 const TrackSortValues& second);
    // The same for two track records; collated keys are made on each call, so lists are
    // better sorted through TrackSortValues made once per track. Any thread.
    static int compareTracks(const TrackSortDescriptor& descriptor, const Track& first, const Track& second,
                             const LibraryDatabase* database);
    // True when `first` goes before `second` by the first descriptor that separates them.
    static bool sortsBefore(const std::vector<TrackSortDescriptor>& descriptors, const TrackSortValues& first,
                            const TrackSortValues& second);

    // Replaces the binary keys held by the entries' sortValue with the readable text the
    // key sorts on, loading one track per run of equal keys. Database thread.
    // With `albumIds` (one per entry, 0 for none), the album key's text is read from the
    // album itself, not through each run's first track.
    static void sortTextsOfTracks(const TrackSortDescriptor& descriptor, std::vector<TrackListEntry>& entries,
                                  LibraryDatabase* database, const std::vector<std::int64_t>* albumIds = nullptr);
};

// " ORDER BY " and the terms of every descriptor for the alias (a table of tracks), or
// nothing when a key is out of range (the caller then refuses the request). The file
// location orders by the key the table stores, falling back to collated_string where a row
// holds none: the same order as sqlOrderTerm's. Any thread.
// With `locationsKeyed`, the file location orders by the stored key alone: the same order
// where no row with a location lacks its key (the caller knows), and one an index can give.
std::optional<std::string> orderByClause(const std::vector<TrackSortDescriptor>& descriptors,
                                         const std::string& alias, bool locationsKeyed = false);

}  // namespace Corvelane::Data
