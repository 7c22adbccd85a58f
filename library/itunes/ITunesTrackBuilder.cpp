// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/itunes/ITunesTrackBuilder.h"

#include "foundation/log/Log.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/itunes/ITunesLibraryReader.h"


#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <set>

namespace Corvelane::ITunes {

using namespace Data::TrackSql;

namespace {

// An item's composer, artist, grouping or comments holding exactly this text counts as having no
// value; the other text fields are not compared with it.
const std::string kMissing = "MSNG";

// Whole seconds since the epoch, the unit the pass compares modification dates in. It stands in
// for an added or modified date the item lacks.
std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Names are compared through these keys rather than as raw text, so two spellings that the
// database's sort collation treats as the same belong to one artist.
std::string searchKey(Data::LibraryDatabase& database, const std::string& text)
{
    return Util::collationKey(text, database.sortCollator());
}

// Zero and negative numbers mean "not given": a year of 0 leaves the field empty, while 1997 is
// kept as 1997.
std::optional<std::int32_t> positive(std::int64_t value)
{
    if (value <= 0) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Only a regular file is opened: a path from outside data could name a FIFO or a device.
bool readRegularFile(const std::string& path, Tags::TrackFileInfo& tags)
{
    Tags::TagReadAhead::Read read = Tags::TagReadAhead::readRegularFile(path);
    // The tags are replaced even when the read fails, so the return value, not the content of
    // `tags`, tells whether the file could be read.
    tags = std::move(*read.info);
    return read.ok;
}

void logNotFound(const Platform::ITunesMediaItem& item, const std::string& path)
{
    logMessage("iTunes Sync: File not found for track: title: " + item.title + ", last known location: " + path,
               Util::LogError);
}

// A folder name up to its last dot, unless that dot is the name's first character.
std::string stem(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // "Album.flac" gives "Album" and ".hidden" stays whole. A dot inside a folder name cuts it
    // too: "Live.2004" becomes "Live".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Trailing slashes are dropped first, so "/Volumes/Music/" gives "Music". The root "/" gives an
// empty name, which callers have to expect.
std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Artist/Album" gives "Artist". A path without a slash and a direct child of the root both give
// an empty string.
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The result includes the dot: "Disc.ISO" gives ".iso", while a file named just ".iso" has no
// extension.
std::string lowercaseExtension(const std::string& path)
{
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot);
    // The character is taken as unsigned because `std::tolower` is undefined for negative values,
    // which the bytes of a non-ASCII name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Both fields are empty when the path cannot be resolved or no volume is found for it.
struct VolumeOfPath {
    std::string uuid;
    std::string mountPoint;
};

// The volume of a file, from the pass's snapshot of the mounts: reading the mount table and
// the UUID links once per file would cost more than the file's tags.
VolumeOfPath volumeOf(const std::string& path, Util::VolumeSnapshot& volumes)
{
    const auto resolved = volumes.resolvedPathInFolder(path);
    if (!resolved) return {};
    const auto info = volumes.volumeInfoForResolvedPath(*resolved);
    if (!info) return {};
    return {volumes.volumeIdentifier(*info), info->mountPoint};
}

// Fills `artist` from the library artist of that name (case ignored); clears its id when
// there is none. Of several names equal but for case, the one made first. While a pass runs,
// its case-blind name index finds the rows (see beginITunesAlbumLookup) instead of a read
// of every artist per new name.
void findArtistByName(Data::LibraryDatabase& database, const std::string& name, Data::Artist& artist)
{
    database.runSync([&] {
        auto s = prepare(database.connection(),
                         "SELECT artist_id, name, sort_name, sort_binary_name, is_performer, is_composer, "
                         "is_ensemble FROM artists WHERE source = 0 AND name = ? COLLATE NOCASE "
                         "ORDER BY artist_id");
        // Cleared before the first early return, so an empty id is the one sign of "not found".
        // The other fields keep their old content in that case.
        artist.artist_id.reset();
        if (!s) return true;
        s->bindText(1, name);
        if (s->stepResult() != Code::Row) return true;
        artist.artist_id = s->columnInt64(0);
        artist.name = s->columnText(1);
        artist.sortName = s->columnText(2);
        artist.sortBinaryName = s->columnBlob(3);
        artist.isPerformer = s->columnInt64(4) != 0;
        artist.isComposer = s->columnInt64(5) != 0;
        artist.isEnsemble = s->columnInt64(6) != 0;
        return true;
    });
}

// Albums whose title equals `title` but for case, lowest id first, restricted to titles taken from
// the path or to titles given by the item, as `computed` says. The ids are gathered completely
// before any album is loaded, and an album that fails to load is left out.
std::vector<Data::Album> findAlbumsByTitle(Data::LibraryDatabase& database, bool computed, const std::string& title)
{
    std::vector<std::int64_t> ids = database.runSync([&] {
        std::vector<std::int64_t> found;
        auto s = prepare(database.connection(),
                         "SELECT album_id FROM albums WHERE is_album_computed = ? AND title IS ? COLLATE NOCASE "
                         "ORDER BY album_id");
        if (!s) return found;
        s->bindInt64(1, computed ? 1 : 0).bindText(2, title);
        while (s->stepResult() == Code::Row) found.push_back(s->columnInt64(0));
        return found;
    });
    std::vector<Data::Album> albums;
    for (std::int64_t id : ids) {
        Data::Album album(&database);
        if (album.load(id)) albums.push_back(std::move(album));
    }
    return albums;
}

// Makes `kept` the library artist `name`, found or created, with the role `role` set.
void keepArtist(Data::LibraryDatabase& database, Data::Artist& kept, const std::string& name,
                const std::string& sortName, bool Data::Artist::*role)
{
    // Equal names have equal keys: the collation is asked only when the names differ.
    if (kept.artist_id && (kept.name == name || searchKey(database, kept.name) == searchKey(database, name))) {
        // A run of tracks by the same artist costs no query and no write: the record is saved only
        // the first time it gains this role.
        if (!(kept.*role)) {
            kept.*role = true;
            kept.save();
        }
        return;
    }
    // Starts from an empty record because the lookup clears just the id when it finds nothing; the
    // previous artist's roles would otherwise pass to the new one.
    kept = Data::Artist(&database);
    findArtistByName(database, name, kept);
    if (!kept.artist_id) {
        kept.name = name;
        // The item's sort name is used only when the artist is created; an artist already in the
        // library keeps its own.
        kept.setSortName(sortName.empty() ? name : sortName);
        kept.*role = true;
        kept.save();
    } else if (!(kept.*role)) {
        kept.*role = true;
        if (kept.objectSource == Data::ObjectSource::library) kept.save();
    }
}

// What an item says about its album, for comparison with existing albums. `derived` is set when
// the title came from the path instead of the item. Empty `artistKeys` means that neither the item
// nor the tags name an album artist and the title is not derived.
struct AlbumIdentity {
    std::string title;
    std::string sortTitle;
    bool derived = false;
    std::string artistSortName;
    std::set<std::string> artistKeys;
};

// Picks the best source for the album's title and artists. The title is the item's album, else the
// folder name (the file name for an .iso image), else the volume name. The artists are the item's
// album artist, else those in the tags, else, only for a derived title, a name from the path.
AlbumIdentity albumIdentity(Data::LibraryDatabase& database, const Platform::ITunesMediaItem& item,
                            const Tags::TrackFileInfo& tags, const Data::Track& track, const std::string& path,
                            const std::string& mountPoint)
{
    AlbumIdentity identity;
    identity.title = item.album;
    identity.sortTitle = item.sortAlbum.empty() ? item.album : item.sortAlbum;
    const bool iso = lowercaseExtension(path) == ".iso";
    const std::string albumFolder = Data::albumFolderOfPath(track.locationRelPath.native());
    const std::string mountStem = stem(lastComponent(mountPoint));
    if (identity.title.empty()) {
        identity.derived = true;
        identity.title = iso ? stem(lastComponent(path)) : stem(lastComponent(albumFolder));
        if (identity.title.empty()) identity.title = mountStem;
    }
    if (!item.albumArtist.empty()) {
        identity.artistKeys.insert(searchKey(database, item.albumArtist));
        identity.artistSortName = item.sortAlbumArtist.empty() ? item.albumArtist : item.sortAlbumArtist;
    } else if (!tags.albumArtists.empty()) {
        // Every album artist of the tags counts for the match, but only the first supplies the
        // sort name.
        for (const auto& name : tags.albumArtists) identity.artistKeys.insert(searchKey(database, name.name));
        identity.artistSortName = Tags::sortNameOrName(tags.albumArtists.front());
    } else if (identity.derived) {
        const std::string parent = parentOf(albumFolder);
        // For the album folder "Artist/Album" the title is "Album" and the artist "Artist". For a
        // folder "Album" directly on the volume there is no parent, so the volume's name is used.
        std::string name = parent.empty() && !albumFolder.empty() ? mountStem : stem(lastComponent(parent));
        if (iso) {
            // An image's title is its own name, so its folder can be the artist:
            // "Artist/Album.iso" gives "Artist". In "Artist/Album/Album.iso" the folder only
            // repeats the title, so the parent "Artist" found above stays. An image at the
            // volume's root takes the volume's name.
            const std::string folderStem = stem(lastComponent(albumFolder));
            if (!folderStem.empty() && searchKey(database, folderStem) != searchKey(database, identity.title))
                name = folderStem;
            else if (albumFolder.empty())
                name = mountStem;
        }
        identity.artistKeys.insert(searchKey(database, name));
    }
    return identity;
}

bool keysMatch(Data::LibraryDatabase& database, Data::Album& album, const AlbumIdentity& identity)
{
    std::vector<Data::Artist> artists = album.artists();
    // An album without artists never matches, so the caller goes on to search by title.
    if (artists.empty()) return false;
    std::set<std::string> keys;
    for (const auto& artist : artists) keys.insert(searchKey(database, artist.name));
    // The sets must be equal, whatever the order: {A, B} does not match {A}. An item that names no
    // album artist still matches an album whose artist was itself computed.
    return keys == identity.artistKeys || (album.isAlbumArtistComputed && identity.artistKeys.empty());
}

}  // namespace

std::string withoutDsdSuffix(const std::string& title)
{
    // The match is case-sensitive, includes the leading space and removes at most one suffix:
    // "Song [DSD64]" becomes "Song", while a title that is just "[DSD]" stays as it is.
    for (const std::string suffix : {" [DSD64]", " [DSD128]", " [DSD]"}) {
        if (title.ends_with(suffix)) return title.substr(0, title.size() - suffix.size());
    }
    return title;
}

std::optional<double> gainOfNormalizationEnergy(std::int64_t energy)
{
    if (energy <= 0) return std::nullopt;
    // An energy of 1000 gives 0 dB, 2000 about -3 dB and 500 about +3 dB. Zero and negative values
    // were turned away above, as the division and the logarithm have no result for them.
    return 10.0 * std::log10(1000.0 / static_cast<double>(energy));
}

// Each early return leaves `readable` false, and `path` then names the file that failed, which is
// what gets logged later. With `locate` false the location is left for `buildTrackFromITunesItem`
// to find if it turns out to be needed.
ITunesItemFile readITunesItemFile(const std::string& itemPath, bool locate, Util::VolumeSnapshot& volumes,
                                  Tags::TagReadAhead* ahead)
{
    ITunesItemFile file;
    file.path = itemPath;
    std::optional<Tags::TagReadAhead::Read> read;
    // A file the read ahead has no answer for is read here instead.
    if (ahead) read = ahead->take(file.path);
    if (read) {
        file.tags = std::move(*read->info);
        if (!read->ok) return file;
    } else if (!readRegularFile(file.path, file.tags)) {
        return file;
    }
    // A proxy is followed once, and only to an absolute path.
    if (file.tags.proxyTargetPath) {
        // The target is copied out first, because reading it replaces `file.tags`, the proxy entry
        // included. From then on the tags are those of the target.
        file.path = *file.tags.proxyTargetPath;
        if (file.path.empty() || file.path.front() != '/' || !readRegularFile(file.path, file.tags)) return file;
    }
    file.readable = true;
    file.mountPoint = volumeOf(file.path, volumes).mountPoint;
    if (locate) locateITunesItemFile(file, itemPath, volumes);
    return file;
}

// The volume is that of the item's own path, while the relative path and the bookmark are those of
// `file.path`; the two paths differ only after a proxy was followed.
void locateITunesItemFile(ITunesItemFile& file, const std::string& itemPath, Util::VolumeSnapshot& volumes)
{
    const VolumeOfPath volume = volumeOf(itemPath, volumes);
    file.deviceUuid = volume.uuid;
    file.relativePath = volume.mountPoint.empty()
                            ? std::string()
                            : Util::relativePathUnder(file.path, volume.mountPoint, false).value_or(std::string());
    file.bookmark = Util::bookmarkForPath(file.path, volumes);
    // Set even when no volume was found, so that the work is not repeated for this file.
    file.located = true;
}

// Fills `track` in memory and saves nothing; false means the item adds nothing to the batch. A
// track that arrives with an id is a changed one reloaded by the pass: it keeps its location, file
// type and added date, and the item's data overwrite the rest.
bool buildTrackFromITunesItem(const Platform::ITunesMediaItem& item, const std::string& itemPath, ITunesItemFile& file,
                              Data::Track& track, const ITunesLocationFinder& findByLocation,
                              Util::VolumeSnapshot& volumes)
{
    if (!file.readable) {
        logNotFound(item, file.path);
        return false;
    }
    const Tags::TrackFileInfo& tags = file.tags;
    if (!track.track_id) {
        if (!file.located) locateITunesItemFile(file, itemPath, volumes);
        // True from the finder ends the item here. On false, `track` may have become the track
        // found at that location, which then has an id and is updated; without an id a new one is
        // made.
        if (findByLocation(file.deviceUuid, file.relativePath, track)) return false;
        if (!track.track_id) {
            track.type = Data::TrackType::libraryTrack;
            track.objectSource = Data::ObjectSource::library;
            track.addedDate = item.addedDate.value_or(now());
            track.locationBookmark = file.bookmark;
            // An empty bookmark is taken as a missing file, and the item is not imported.
            if (track.locationBookmark->empty()) {
                logNotFound(item, file.path);
                return false;
            }
            track.locationType = 1;
            track.locationDevOrStreamingId = file.deviceUuid;
            track.locationRelPath = file.relativePath;
            track.fileType = tags.fileType;
        }
    }

    track.iTunesPersistentID = item.persistentId;
    // The next pass compares this stored date with the item's: equal dates let it skip the file, a
    // later one on the item makes it read the file again.
    track.modifiedDate = item.modifiedDate.value_or(now());
    track.modifiedNanoseconds = 0;
    track.mqa = 0;
    track.sampleRate = static_cast<std::int32_t>(tags.sampleRate);
    track.bitdepth = static_cast<std::int32_t>(tags.bitsPerSample);
    track.audioChannels = static_cast<std::int32_t>(tags.channels);
    track.bitrate = static_cast<std::int32_t>(item.bitRate);
    track.title = withoutDsdSuffix(item.title);
    // Set before the movement name can replace the title below, so the sort title still follows
    // the item's full title.
    track.setSortTitle(item.sortTitle.empty() ? track.title : item.sortTitle);
    // Both must be present: the work becomes the grouping and the movement the title. With only
    // one of them, the item's own title and grouping apply.
    if (!item.work.empty() && !item.movementName.empty()) {
        track.grouping = item.work;
        track.title = item.movementName;
    } else if (item.grouping.empty() || item.grouping == kMissing) {
        track.grouping.reset();
    } else {
        track.grouping = item.grouping;
    }
    track.totalTime = static_cast<double>(item.totalTimeMs) * 0.001;
    // Held in 64 bits because the products are large: 200000 ms at 44100 Hz multiply to
    // 8,820,000,000, beyond 32 bits, before the division gives 8,820,000 frames. Dividing first
    // would lose the fraction of a second.
    const std::int64_t rate = track.sampleRate;
    track.lengthFrames = item.totalTimeMs * rate / 1000;
    track.startFrame = item.startTimeMs * rate / 1000;
    track.lastFrame = item.stopTimeMs * rate / 1000;
    // A stop time shorter than one frame, zero included, counts as no stop time. With a start of 0
    // and the length above, the last frame becomes 8,820,000.
    if (item.stopTimeMs * rate < 1000) track.lastFrame = track.lengthFrames - track.startFrame;
    track.bpm = positive(item.beatsPerMinute);
    if (item.comments == kMissing)
        track.comment.reset();
    else
        track.comment = item.comments;
    track.lastPlayedDate = item.lastPlayedDate.value_or(0);
    track.lastSkipDate = item.skipDate.value_or(0);
    track.playCount = static_cast<std::int32_t>(item.playCount);
    track.skipCount = static_cast<std::int32_t>(item.skipCount);
    track.ratingComputed = item.isRatingComputed;
    track.iTunesRating = positive(item.rating);
    track.rating = track.iTunesRating;
    // The file's own rating serves only when the item has none, and `iTunesRating` stays empty
    // then, so the two fields can differ.
    if (!track.rating && tags.rating && *tags.rating >= 1) track.rating = tags.rating;
    track.releaseDate = item.releaseDate.value_or(0);
    track.year = positive(item.year);
    if (tags.trackGain) {
        track.replayGain = tags.trackGain;
        track.replayGainPeak = tags.trackPeak;
    } else {
        // An item without an energy reads as 0, which gives no gain.
        track.replayGain = gainOfNormalizationEnergy(item.volumeNormalizationEnergy.value_or(0));
    }
    track.trackNumber = positive(item.trackNumber);
    track.trackCount = positive(item.trackCount);
    track.discNumber = positive(item.discNumber);
    track.discCount = positive(item.discCount);
    if (item.genre.empty())
        track.genre.reset();
    else
        track.genre = item.genre;
    return true;
}

// Finds or creates the artists and the album of a built track. `kept` carries the last composer,
// artist and album from one track to the next, so neighbouring tracks of one album mostly need no
// lookup. The artist has to be settled before the album, because making a new album may put the
// album artist into `kept.artist`.
void resolveITunesTrackRelations(const Platform::ITunesMediaItem& item, const Tags::TrackFileInfo& tags,
                                 const std::string& path, const std::string& mountPoint, Data::Track& track,
                                 ITunesKeptRecords& kept)
{
    Data::LibraryDatabase& database = *track.database;
    if (!item.composer.empty() && item.composer != kMissing) {
        keepArtist(database, kept.composer, item.composer, item.sortComposer, &Data::Artist::isComposer);
        track.setComposer(kept.composer);
    }
    if (!item.artist.empty() && item.artist != kMissing) {
        keepArtist(database, kept.artist, item.artist, item.sortArtist, &Data::Artist::isPerformer);
        // Joins the performer with the roles the track already has: performer 7 and conductor 12
        // give {7, 12}. An empty set is stored as no value.
        Data::IdSet ids;
        if (kept.artist.artist_id) ids.insert(*kept.artist.artist_id);
        for (const auto& role : {track.soloist_id, track.conductor_id, track.ensemble_id})
            if (role) ids.insert(*role);
        track.setArtistIds(ids.empty() ? std::nullopt : std::optional<Data::IdSet>(ids));
    }

    const AlbumIdentity identity = albumIdentity(database, item, tags, track, path, mountPoint);
    // The artist keys decide only whether the kept album is reused. If it is not, the first album
    // by id with the same title that also matches the track is taken, and if there is none the
    // fresh record without an id marks a new album.
    if (!(Data::albumMatchesTrack(kept.album, identity.title, track, database) &&
          keysMatch(database, kept.album, identity))) {
        kept.album = Data::Album(&database);
        for (auto& candidate : findAlbumsByTitle(database, identity.derived, identity.title)) {
            if (candidate.isAlbumComputed == identity.derived &&
                Data::albumMatchesTrack(candidate, identity.title, track, database)) {
                kept.album = std::move(candidate);
                break;
            }
        }
    }
    Data::Album& album = kept.album;
    const bool isNew = !album.albumId;
    if (isNew) {
        album.title = identity.title;
        album.setSortTitle(identity.sortTitle.empty() ? identity.title : identity.sortTitle);
        album.parentDeviceOrStreamingId = track.locationDevOrStreamingId;
        album.parentFolder = Data::albumFolderOfPath(track.locationRelPath.native());
        if (!item.albumArtist.empty()) {
            keepArtist(database, kept.artist, item.albumArtist, identity.artistSortName, &Data::Artist::isPerformer);
            if (kept.artist.artist_id) {
                std::vector<Data::Artist> artists{kept.artist};
                album.setArtists(artists);
            }
        }
    }
    // Rewritten by each track of the album, so the last one counts. `rating` is filled only while
    // empty, which leaves an existing rating alone.
    album.iTunesRating = positive(item.albumRating);
    album.isRatingComputed = item.isAlbumRatingComputed;
    if (!album.rating) {
        album.rating = album.iTunesRating;
        if (!album.rating && tags.albumRating && *tags.albumRating >= 1) album.rating = tags.albumRating;
    }
    if (isNew) {
        // Taken before the track's values are worked into the album, so `madeAlbums` remembers the
        // fields as they were without it. The entry waits for the save because the id that keys it
        // exists only afterwards.
        const Data::AlbumDerivedFields made = Data::derivedFieldsOf(album);
        Data::deriveAlbumFromTrack(album, track);
        if (album.save() && album.albumId) kept.madeAlbums[*album.albumId] = made;
    }
    // Last, so that a new album has been saved and has its id when the track is tied to it.
    track.setAlbum(album);
}

}  // namespace Corvelane::ITunes
