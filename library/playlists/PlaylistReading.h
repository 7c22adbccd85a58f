// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the track lists and statistics of a playlist read it: as a folder (the rules of the
// smart playlists below it, ORed, and the rows of the plain ones), through its own rule, or
// through its own rows. Database thread.

#include "library/playlists/Playlist.h"
#include "library/predicates/SqlWhere.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data::PlaylistReading {

enum class Kind { folder, smart, plain, none };

struct Plan {
    Kind kind = Kind::none;
    // smart: the playlist's rule; folder: the OR of the rules below it (absent without one).
    std::optional<Predicate> rule;
    // folder: the ids of the plain playlists below it, decimal and comma-separated.
    std::string plainIds;
    // folder: whether any playlist below it is not a folder.
    bool hasSources = false;
};

// A folder when `expandFolder` is set and the playlist has a child row; else smart when it
// has a readable rule; else plain when it is saved. A streaming record reads as none.
Plan planOf(const Playlist& playlist, bool expandFolder, LibraryDatabase& database);

// A condition on the rows of `tracks` and the joins its text needs. The artist joins give one
// row per matching artist, so a condition using them is kept inside a sub-select of track ids
// and the statement still yields one row per track (or per playlist entry).
struct TrackCondition {
    std::string joins;
    SqlWhere where;
};
TrackCondition conditionOf(const Predicate& predicate);
// " AND (" condition ")" for a filter, nothing without one; the joins go after the FROM.
TrackCondition filterOf(const std::optional<Predicate>& filter);
// The rule that every track meets (the library's own).
bool isConstantTrue(const Predicate& rule);

}  // namespace Corvelane::Data::PlaylistReading
