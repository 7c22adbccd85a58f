// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How one media item of the iTunes/Music library becomes a library track record: its file
// read, its location fixed when it is new, its values copied, its composer, artist and
// album found or made.

#include "library/albums/Album.h"
#include "library/albums/AlbumDerivedFields.h"
#include "library/artists/Artist.h"
#include "library/itunes/ITunesDatabaseSteps.h"
#include "library/tags/TagReadAhead.h"
#include "library/tags/TrackFileInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Platform {
struct ITunesMediaItem;
}

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Util {
class VolumeSnapshot;
}

namespace Corvelane::ITunes {

// The records one pass keeps from item to item, so consecutive items of one album cost no
// lookups.
struct ITunesKeptRecords {
    explicit ITunesKeptRecords(Data::LibraryDatabase* database) : composer(database), artist(database), album(database)
    {
    }
    Data::Artist composer;
    Data::Artist artist;
    Data::Album album;
    // The albums made for the batch, each written with its first track's derived values
    // (see deriveAlbumFromTrack), and the derived fields it had before them: what its
    // recomputation at the end of the batch starts from.
    ITunesMadeAlbums madeAlbums;
};

// What an item's file gives before the database is asked: read on the pass thread while the
// database thread writes the batch before, so that the two overlap.
struct ITunesItemFile {
    bool readable = false;  // the tags were read, from the proxy's target for a proxy
    Tags::TrackFileInfo tags;
    std::string path;        // the file read, or the path that could not be read
    std::string mountPoint;  // of `path`: an album without a folder is named after it
    // Where a new track would be stored (the item's own path on its volume) and its
    // bookmark; filled by locateITunesItemFile.
    bool located = false;
    std::string deviceUuid;
    std::string relativePath;
    std::string bookmark;
};

// `volumes` is the pass's snapshot of the mounts, used on the pass thread only.
// Reads the file of an item's path, following a proxy once; with `locate`, also finds where
// a new track for it would be stored. Nothing is logged. Pass thread. With `ahead`, the
// item's own file (not a proxy's target) comes from that reader when it was queued there.
ITunesItemFile readITunesItemFile(const std::string& itemPath, bool locate, Util::VolumeSnapshot& volumes,
                                  Tags::TagReadAhead* ahead = nullptr);
void locateITunesItemFile(ITunesItemFile& file, const std::string& itemPath, Util::VolumeSnapshot& volumes);

// Looks up the library track stored at a location for an item the pass does not know, as
// findTrackByLocation does: loads it into the (new) track and answers whether the location
// is in the trash instead.
using ITunesLocationFinder =
    std::function<bool(const std::string& deviceUuid, const std::string& relativePath, Data::Track& track)>;

// Fixes the location of a new track (from `file`, located here when it is not yet) and
// copies the item's values and the file's into `track`. True when the track goes into the
// batch; false when the item is skipped (its file could not be read, lies in the trash, or
// cannot be bookmarked), with a line in the log for a file not found. Pass thread.
bool buildTrackFromITunesItem(const Platform::ITunesMediaItem& item, const std::string& itemPath, ITunesItemFile& file,
                              Data::Track& track, const ITunesLocationFinder& findByLocation,
                              Util::VolumeSnapshot& volumes);

// Finds or makes the composer, the artist and the album of a built track; `mountPoint` is
// that of the file read. Run inside the batch's transaction, so the artists and albums a
// batch creates cost no commit of their own. An album made here is written with the track's
// derived values and noted in `kept.madeAlbums`, which the batch's write must be given.
// Database thread.
void resolveITunesTrackRelations(const Platform::ITunesMediaItem& item, const Tags::TrackFileInfo& tags,
                                 const std::string& filePath, const std::string& mountPoint, Data::Track& track,
                                 ITunesKeptRecords& kept);

// The title without one trailing " [DSD64]", " [DSD128]" or " [DSD]". Any thread.
std::string withoutDsdSuffix(const std::string& title);
// gain = 10 log10(1000 / energy); none for an energy of 0. Any thread.
std::optional<double> gainOfNormalizationEnergy(std::int64_t energy);

}  // namespace Corvelane::ITunes
