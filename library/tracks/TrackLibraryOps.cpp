// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/tracks/TrackSql.h"

#include <chrono>
#include <system_error>

namespace Corvelane::Data {

using namespace TrackSql;

// Needs a database. True means that the statement ran to its end, which it also does when no row
// matched.
bool Track::deleteRow()
{
    SqliteConnection& c = database->connection();
    auto s = prepare(c, "DELETE FROM tracks WHERE track_id = ?");
    if (!s)
        return false;
    bindOptional(*s, 1, track_id);
    if (s->stepResult() != Code::Done)
        return false;
    // Cleared only after success, so that a failed delete leaves the object tied to its row and a
    // later save does not take it for a new one.
    track_id.reset();
    return true;
}

bool Track::deleteUnderPath(const std::string& prefix, const std::string& deviceId, LibraryDatabase& db)
{
    // The rows of the path itself and of everything below it, compared byte for byte: a
    // LIKE pattern would also take "Live Recordings" for "Live", "RockX1" for "Rock_1" and
    // "rock" for "Rock".
    static const std::string sql = "DELETE FROM tracks WHERE location_dev_or_strmid = ?1 AND "
        + FolderPrefix::condition("location_rel_path", 2, 3)
        + " AND itunes_persistent_id IS NULL AND service_id IS NULL";
    return db.runSync(
        [&] {
            SqliteConnection& c = db.connection();
            auto s = prepare(c, sql);
            if (!s) {
                logMessage("delete under path failed: " + c.errorMessage(), Util::LogWarning);
                return false;
            }
            // The numbers must agree with the SQL: 2 and 3 are the places given to
            // FolderPrefix::condition, for the path itself and for what lies below it.
            s->bindText(1, deviceId).bindText(2, FolderPrefix::exact(prefix)).bindText(3, FolderPrefix::below(prefix));
            if (s->stepResult() != Code::Done) {
                logMessage("delete under path failed: " + c.errorMessage(), Util::LogWarning);
                return false;
            }
            return true;
        },
        0);
}

// Changes the object first and then the row, so an unsaved track keeps the mark in memory only.
// Marking a favorite again moves its date to now.
void Track::setFavorite(bool favorite)
{
    if (type != TrackType::libraryTrack)
        return;
    if (favorite)
        favoritedDate = currentSeconds();
    else
        favoritedDate.reset();
    if (!track_id || !database)
        return;
    writeFavoriteDate(*database, "UPDATE tracks SET favorite_date = ? WHERE track_id = ?", favoritedDate, *track_id,
                      "track " + title);
}

IdSet Track::idsOfArtist(int64_t artistId, LibraryDatabase& db)
{
    IdSet ids;
    SqliteConnection& c = db.connection();
    // A track belongs to the artist in three ways: as one of its artists, as its composer, or
    // through an artist of its album. A query that cannot be prepared is skipped, so the result
    // may then lack that group.
    for (const char* sql : {"SELECT track_id FROM tracks_artists WHERE artist_id = ?",
                            "SELECT track_id FROM tracks WHERE composer_id = ?",
                            "SELECT track_id FROM tracks JOIN albums_artists ON tracks.album_id = "
                            "albums_artists.album_id WHERE albums_artists.artist_id = ?"}) {
        auto s = prepare(c, sql);
        if (!s)
            continue;
        s->bindInt64(1, artistId);
        while (s->stepResult() == Code::Row)
            ids.insert(s->columnInt64(0));
    }
    return ids;
}

// Not a plain getter: a stale bookmark makes it rewrite the location fields and possibly save the
// row. An empty result covers a missing bookmark, an unresolved volume and a file that is not
// there.
std::optional<std::string> Track::fileLocation()
{
    // Radio and podcast entries hold their URL in locationRelPath, so it is returned as it stands,
    // without a file check.
    auto streamUrl = [&]() -> std::optional<std::string> {
        std::string url = locationRelPath.string();
        if (url.empty())
            return std::nullopt;
        return url;
    };
    switch (type) {
    case TrackType::libraryTrack:
    case TrackType::fileTrack:
        if (objectSource == ObjectSource::library || objectSource == ObjectSource::fileTemp) {
            if (!locationBookmark)
                return std::nullopt;
            std::string path;
            bool stale = false;
            if (!Util::resolveVolumePath(*locationBookmark, path, stale, false))
                return std::nullopt;
            std::error_code error;
            // The overload with an error code does not throw; a path that cannot be examined is
            // treated like a missing file. Standing before the refresh, this test keeps a vanished
            // file from changing the stored location.
            if (!std::filesystem::exists(path, error) || error)
                return std::nullopt;
            if (stale) {
                // The new bookmark comes first because the volume id and the relative path are
                // derived from it, and all three must be in place before saveSync. If it cannot be
                // decoded, the path merely loses its root: "/music/a.flac" becomes "music/a.flac".
                locationBookmark = Util::bookmarkForPath(path);
                // Below the volume's mount point, as the folder scan stores it: a path from "/" names no
                // file of a volume mounted elsewhere.
                const auto where = Util::decodeBookmark(locationBookmark.value_or(Util::BookmarkData()));
                locationDevOrStreamingId = where ? where->volumeId : Util::volumeUuidForPath(path, false);
                locationRelPath = where ? std::filesystem::path(where->relativePath) : std::filesystem::path(path).relative_path();
                // Only a stored row is refreshed: a library record without an id would be
                // inserted as a second row of the same file.
                if (track_id)
                    saveSync();
            }
            return Util::pathToFileUrl(path, true);
        }
        if (objectSource == ObjectSource::radio || objectSource == ObjectSource::podcast)
            return streamUrl();
        return std::nullopt;
    case TrackType::radioTrack:
    case TrackType::podcastTrack:
        return streamUrl();
    default:
        return std::nullopt;
    }
}

void Track::moveDeviceUuid(const std::string& oldUuid, const std::string& newUuid, LibraryDatabase& db)
{
    db.runSync(
        [&db, oldUuid, newUuid] {
            // The update runs with change tracking stopped. It must be installed again on each way
            // out, which is why a failed prepare only leaves `done` false instead of returning
            // early.
            db.stopChangeTracking();
            bool done = false;
            // Service rows are left out because this column holds their streaming id, not a
            // device.
            if (auto s = prepare(db.connection(), "UPDATE tracks SET location_dev_or_strmid = ? WHERE "
                                                  "location_dev_or_strmid = ? AND service_id IS NULL")) {
                s->bindText(1, newUuid).bindText(2, oldUuid);
                done = s->stepResult() == Code::Done;
            }
            db.installChangeTracking();
            return done;
        },
        0);
}

}  // namespace Corvelane::Data
