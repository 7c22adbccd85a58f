// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

std::optional<int64_t> Track::findLibraryId()
{
    SqliteConnection& c = database->connection();
    Platform::SqliteCachedStatement s;
    switch (type) {
    case TrackType::fileTrack:
        // The tracks of a cue sheet or a disc image share their file: the range tells them apart.
        // A file of the library is the library's track, with its plays and favourite; only a
        // file outside it gets a row of its own, one for every opening of it.
        s = prepare(c, "SELECT track_id FROM tracks WHERE location_dev_or_strmid = ? AND location_rel_path = ? AND "
                       "source IN (0, 2) AND start_frame = ? ORDER BY source LIMIT 1");
        if (s)
            s->bindText(1, locationDevOrStreamingId).bindText(2, locationRelPath.string()).bindInt64(3, startFrame);
        break;
    case TrackType::streamingTrack:
        s = prepare(c, "SELECT track_id FROM tracks WHERE service_id = ? AND location_dev_or_strmid = ? AND source = 1");
        if (s)
            s->bindInt64(1, service ? static_cast<int64_t>(*service) : 0).bindText(2, locationDevOrStreamingId);
        break;
    case TrackType::radioTrack:
        s = prepare(c, "SELECT track_id FROM tracks WHERE location_dev_or_strmid = ? AND source = 3");
        if (s)
            s->bindText(1, locationDevOrStreamingId);
        break;
    case TrackType::podcastTrack:
        s = prepare(c, "SELECT track_id FROM tracks WHERE location_dev_or_strmid = ? AND source = 4");
        if (s)
            s->bindText(1, locationDevOrStreamingId);
        break;
    default:
        break;
    }
    if (!s || s->stepResult() != Code::Row)
        return std::nullopt;
    return s->columnInt64(0);
}

namespace {

// Finds or inserts each artist of a list, collecting the ids and the joined sort names.
bool storeArtists(std::vector<Artist>& list, LibraryDatabase* db, std::set<int64_t>& ids, std::string& joined,
                  Track* rolesOf)
{
    for (Artist& artist : list) {
        const std::optional<int64_t> previous = artist.artist_id;
        if (!artist.findOrInsert(db))
            return false;
        ids.insert(*artist.artist_id);
        if (rolesOf && previous) {
            for (auto* role : {&rolesOf->soloist_id, &rolesOf->conductor_id, &rolesOf->ensemble_id}) {
                if (*role && **role == *previous)
                    *role = artist.artist_id;
            }
        }
        appendJoined(joined, artist.sortName);
    }
    return true;
}

// `scaledFileCover` is the file album's picture already scaled to its stored size.
bool storeCover(Album& album, LibraryDatabase* db, std::optional<Util::ImageBytes>& scaledFileCover)
{
    ImageRecord image(*db);
    switch (album.type) {
    case AlbumType::radio:
    case AlbumType::podcast:
        if (album.strmLargeImage.empty())
            return true;
        image.setData(album.strmLargeImage);
        break;
    case AlbumType::streaming:
        if (album.strmImageId.empty() && album.strmLargeImage.empty())
            return true;
        image.service_id = album.service;
        image.service_image_id = album.strmImageId;
        image.setData(album.strmLargeImage);
        break;
    case AlbumType::file: {
        if (!scaledFileCover)
            return true;
        album.fileCoverImage.assign(scaledFileCover->begin(), scaledFileCover->end());
        image.data = std::move(*scaledFileCover);
        scaledFileCover.reset();
        break;
    }
    default:
        return true;
    }
    if (!image.save())
        return false;
    album.frontCoverImageId = image.image_id;
    return true;
}

}  // namespace

bool Track::save(LibraryDatabase* db)
{
    if (type != TrackType::fileTrack && type != TrackType::streamingTrack && type != TrackType::radioTrack
        && type != TrackType::podcastTrack)
        return false;
    if (!db)
        return false;
    database = db;
    // Scaling a picture takes long: done here, on the caller's thread, every query would
    // otherwise wait for it behind the add task.
    std::optional<Util::ImageBytes> scaledFileCover;
    if (albumCache && albumCache->type == AlbumType::file && !albumCache->fileCoverImage.empty()) {
        scaledFileCover.emplace(albumCache->fileCoverImage.begin(), albumCache->fileCoverImage.end());
        // Only a picture the decoder takes becomes a cover: a document (SVG, PDF), another
        // format or a picture past the pixel limit would be served as it came.
        if (!Util::scaleImageData(*scaledFileCover, 600, 0.8f))
            scaledFileCover.reset();
    }
    // One transaction (or a savepoint of the caller's) for every row the add writes, so a
    // failure midway leaves no artist, image or album behind without its track.
    return db->runSync(
        [&] {
            WriteScope scope(*db, "track_add");
            if (!scope.opened()) {
                logMessage("save for track " + title + " failed with error " + scope.error(), Util::LogError);
                return false;
            }
            const Track before = *this;
            auto fail = [&] {
                scope.rollback();
                *this = before;
                return false;
            };

            if (auto existing = findLibraryId()) {
                type = TrackType::libraryTrack;
                if (!reload(*existing))
                    return fail();
                return scope.commit() || fail();
            }
            if (composerCache) {
                if (!composerCache->findOrInsert(db))
                    return fail();
                composer_id = composerCache->artist_id;
                sortBinaryComposer = composerCache->sortBinaryName;
            }
            std::string joined;
            if (artistsCache) {
                artists_ids.emplace();
                if (!storeArtists(*artistsCache, db, *artists_ids, joined, this))
                    return fail();
            }
            sortBinaryArtists = joined.empty() ? std::nullopt : std::optional(librarySortKey(db, joined));

            if (albumCache) {
                Album& album = *albumCache;
                if (album.type == AlbumType::radio || album.type == AlbumType::podcast)
                    album.favoritedDate.reset();
                else if (album.type != AlbumType::file && album.type != AlbumType::streaming)
                    return fail();
                album.database = db;
                if (auto found = album.findExistingId()) {
                    album.type = AlbumType::library;
                    album.composerCache.reset();
                    if (!album.load(*found))
                        return fail();
                } else {
                    if (album.composerCache) {
                        if (!album.composerCache->findOrInsert(db))
                            return fail();
                        album.composerId = album.composerCache->artist_id;
                    }
                    if (album.artistsCache) {
                        album.artistIds.emplace();
                        std::string albumArtists;
                        if (!storeArtists(*album.artistsCache, db, *album.artistIds, albumArtists, nullptr))
                            return fail();
                        album.sortBinaryAlbumArtists = albumArtists.empty()
                            ? std::nullopt
                            : std::optional(librarySortKey(db, albumArtists));
                    }
                    if (!storeCover(album, db, scaledFileCover))
                        return fail();
                    album.type = AlbumType::library;
                    album.albumId.reset();
                    album.setSortTitle(album.sortTitle);
                    if (!album.saveTask())
                        return fail();
                    album.fileCoverImage.clear();
                }
                album_id = album.albumId;
                sortBinaryAlbum = album.sortBinaryTitle;
                sortBinaryAlbumArtists = album.sortBinaryAlbumArtists;
            }
            type = TrackType::libraryTrack;
            track_id.reset();
            sortBinaryTitle = librarySortKey(db, sortTitle);
            if (!m_saveBody())
                return fail();
            if (albumCache)
                albumCache->recomputeFromTracks();
            if (!scope.commit()) {
                logMessage("save for track " + title + " failed with error " + scope.error(), Util::LogError);
                return fail();
            }
            return true;
        },
        0);
}

}  // namespace Corvelane::Data
