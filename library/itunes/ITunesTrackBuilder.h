#pragma once
// How one media item of the iTunes/Music library becomes a library track record: its file
// read, its location fixed when it is new, its values copied, its composer, artist and
// album found or made.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/itunes/ITunesDatabaseSteps.h"

#include <string>

namespace Corvelane::Platform {
struct ITunesMediaItem;
}

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Tags {
struct TrackFileInfo;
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
};

// `volumes` is the pass's snapshot of the mounts (one thread at a time: the pass thread, or
// the database thread while the pass waits for it).
// Reads the item's file (its record into `tags`, the path read into `filePath`), fixes the
// location of a new track and copies the item's values. True when the track goes into the
// batch; false when the item is skipped (its file cannot be read, lies in the trash, or
// cannot be bookmarked). Pass thread.
bool buildTrackFromITunesItem(const Platform::ITunesMediaItem& item, const std::string& path, Data::Track& track,
                              ITunesLinkedTrackMap& linked, Tags::TrackFileInfo& tags, std::string& filePath,
                              Util::VolumeSnapshot& volumes);

// Finds or makes the composer, the artist and the album of a built track. Run inside the
// batch's transaction, so the artists and albums a batch creates cost no commit of their
// own. Database thread.
void resolveITunesTrackRelations(const Platform::ITunesMediaItem& item, const Tags::TrackFileInfo& tags,
                                 const std::string& filePath, Data::Track& track, ITunesKeptRecords& kept,
                                 Util::VolumeSnapshot& volumes);

// The title without one trailing " [DSD64]", " [DSD128]" or " [DSD]". Any thread.
std::string withoutDsdSuffix(const std::string& title);
// gain = 10 log10(1000 / energy); none for an energy of 0. Any thread.
std::optional<double> gainOfNormalizationEnergy(std::int64_t energy);

}  // namespace Corvelane::ITunes
