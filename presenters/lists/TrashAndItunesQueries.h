#pragma once
// Three reads the trash list and the iTunes playlist items hand to the database thread: the
// trashed track ids in a sort order, and the library tracks of an iTunes playlist, in the
// playlist's order or by a prepared sorted query. Database thread unless it says otherwise.

#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

struct PositionedTracks {
    std::vector<Data::Track> tracks;
    // Each track's place in `tracks`.
    std::vector<std::int64_t> positions;
};

// " ORDER BY ..." over the trash table's columns of the descriptors, in order; keys the
// table has no column for are left out, and none leaves the text empty. Any thread.
std::string trashOrderClause(const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors);

// Appends the trashed track ids in that order; false when the statement does not compile.
bool queryTrashedTrackIds(Data::LibraryDatabase& database,
                          const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors,
                          std::vector<std::int64_t>& out);

// The library tracks of the playlist items' persistent ids, in the items' order; items
// without a library track are skipped. Ids are matched as the library stores them, signed
// 64-bit, so an id with the top bit set finds its track. False when the lookup does not
// compile.
bool matchItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                              PositionedTracks& out);

// The library tracks of the items' persistent ids in the order `orderClause` gives (an
// " ORDER BY ..." text of closed column terms). The ids are bound as one JSON array, so a
// playlist of any length reads whole: an id list written into the statement would pass the
// statement length limit and fail. False when the query does not compile or bind.
bool sortItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                             const std::string& orderClause, PositionedTracks& out);

// Every row of `sql`, which selects the track column list first; false when it does not
// compile.
bool runTrackQuery(Data::LibraryDatabase& database, const std::string& sql, PositionedTracks& out);

// The persistent ids as a SQL list, each in signed decimal as the library stores it. Any thread.
std::string itunesIdList(const std::vector<std::int64_t>& persistentIds);

}  // namespace Corvelane::Controller
