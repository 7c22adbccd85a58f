// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

namespace Corvelane::Data {

// Decides whether two records denote one item by comparing the fields that identify their type, so
// titles, play counts and caches have no influence. A full library record and a bare reference
// match on database and id.
bool Track::isSameItem(const Track& other) const
{
    auto isLibrary = [](TrackType t) { return t == TrackType::libraryTrack || t == TrackType::libraryReference; };
    switch (type) {
    case TrackType::libraryTrack:
    case TrackType::libraryReference:
        return isLibrary(other.type) && database == other.database && track_id == other.track_id;
    // The frame range is part of the identity: two cue sheet tracks cut from one file at frames 0
    // to 999 and 1000 to 1999 are different items.
    case TrackType::fileTrack:
        // Paths compare element by element, so "a//b" and "a/b" are one file.
        return other.type == TrackType::fileTrack && locationDevOrStreamingId == other.locationDevOrStreamingId
            && locationRelPath.compare(other.locationRelPath) == 0 && locationType == other.locationType
            && startFrame == other.startFrame && lastFrame == other.lastFrame;
    case TrackType::streamingTrack:
        return other.type == TrackType::streamingTrack && locationDevOrStreamingId == other.locationDevOrStreamingId
            && service == other.service;
    case TrackType::radioTrack:
    case TrackType::podcastTrack:
        return false;
    }
    return false;
}

}  // namespace Corvelane::Data
