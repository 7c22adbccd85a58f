// SPDX-License-Identifier: GPL-3.0-or-later
// A trashed-track record made from the library track the user removes.

#include "library/trash/TrashedTrack.h"

#include "library/tracks/Track.h"

#include <stdexcept>

namespace Corvelane::Data {

TrashedTrack TrashedTrack::fromTrack(LibraryDatabase& database, const Track& track)
{
    // Only a library track given by a file path can be found again by its location.
    if (track.type != TrackType::libraryTrack || track.locationType != 1 || track.objectSource != ObjectSource::library)
        throw std::runtime_error("Unable to make trashed track from non local track");
    Track source = track;  // its album, artists and composer load on demand into this copy
    TrashedTrack trashed(database);
    trashed.title = source.title;
    if (auto album = source.album()) trashed.albumTitle = album->title;
    trashed.artistsNames = source.artistsText();
    trashed.composerName = source.composerName();
    trashed.genre = source.genre;
    trashed.grouping = source.grouping;
    trashed.sampleRate = source.sampleRate;
    trashed.bitdepth = source.bitdepth;
    trashed.totalTimeSeconds = source.totalTime;
    trashed.discNumber = source.discNumber;
    trashed.trackNumber = source.trackNumber;
    trashed.iTunesPersistentId = source.iTunesPersistentID;
    trashed.locationBookmark = source.locationBookmark;
    trashed.locationDevUuid = source.locationDevOrStreamingId;
    trashed.locationRelPath = source.locationRelPath.string();
    trashed.locationType = source.locationType;
    trashed.fileType = source.fileType;
    trashed.cueSheetBookmark = source.cueSheetBookmark;
    return trashed;
}

}  // namespace Corvelane::Data
