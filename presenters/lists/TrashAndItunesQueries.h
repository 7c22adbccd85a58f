// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reads the trash list and the iTunes playlist lists hand to the database thread: the
// trashed track ids in a sort order, the library tracks of an iTunes playlist, in the
// playlist's order or by a prepared sorted query, and the albums of an iTunes playlist with
// its track count and length. Database thread unless it says otherwise.

#include "foundation/records/VignetteItem.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <optional>
#include <set>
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

// The condition on the library tracks of an iTunes playlist: their persistent ids are read
// from the JSON array bound as parameter 1 (itunesIdList in brackets), so a playlist of any
// length is one statement of a few bytes.
inline constexpr const char* kItunesPlaylistTracksCondition =
    " WHERE tracks.itunes_persistent_id IN (SELECT value FROM json_each(?1))";

// The albums holding a track of an iTunes playlist, one row each: album_id, title,
// frontcover_image_id, mqa, parent_dev_or_strmid, favorite_date, then the album composer
// (subtitle 1) or the album artists (any other value), in the `order` given or none. Any
// thread.
std::string itunesPlaylistAlbumsQuery(const std::optional<std::vector<Data::TrackSortDescriptor>>& order,
                                      int subtitleType);

// Appends one library-album tile per row of `albumQuery` (the columns above), with the JSON
// array of persistent ids bound as parameter 1; a tile is playable when its album's device is
// available. A query that does not compile is logged and gives no tile. True.
bool readItunesAlbumRows(Data::LibraryDatabase& database, const std::string& albumQuery, const std::string& idArray,
                         const std::set<std::string>& availableDevices, std::vector<VignetteItem>& tiles);

// The number and the total seconds of the library tracks meeting `condition` (a text that
// starts with " WHERE"), with `idArray` bound as parameter 1. Both are 0 when the query does
// not compile or yields no row. True.
bool countItunesPlaylistTracks(const std::string& condition, Data::LibraryDatabase& database,
                               const std::string& idArray, std::int64_t& trackCount, double& totalSeconds);

}  // namespace Corvelane::Controller
