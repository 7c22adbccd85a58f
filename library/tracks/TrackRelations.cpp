// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

// For a library track the cache counts as valid while its id equals `album_id`, so code that
// changes `album_id` need not clear it. For other types the cache is the only source and is
// returned as it is.
std::optional<Album> Track::album()
{
    if (type != TrackType::libraryTrack)
        return albumCache;
    if (!album_id)
        return std::nullopt;
    if (!albumCache || albumCache->albumId != album_id) {
        try {
            albumCache = Album(database, *album_id);
        } catch (const std::exception&) {
            // A failed load leaves no stale album behind, and the next call tries again.
            albumCache.reset();
            return std::nullopt;
        }
    }
    return albumCache;
}

std::optional<Artist> Track::composer()
{
    if (type != TrackType::libraryTrack)
        return composerCache;
    if (!composer_id)
        return std::nullopt;
    // Compared by id like the album. There is no catch here, so an exception from loading the
    // artist reaches the caller, also through composerName().
    if (!composerCache || composerCache->artist_id != composer_id)
        composerCache = Artist(database, *composer_id);
    return composerCache;
}

std::optional<std::string> Track::composerName()
{
    if (auto artist = composer())
        return artist->name;
    return std::nullopt;
}

std::optional<std::vector<Artist>> Track::artists()
{
    if (type != TrackType::libraryTrack)
        return artistsCache;
    if (!artists_ids)
        return std::nullopt;
    // The cached artists are compared with `artists_ids` as sets, so their display order does not
    // matter. If the ids are {3, 5} and artist 5 could not be loaded, the cached set is {3}, the
    // two differ, and the next call loads again.
    IdSet cached;
    if (artistsCache) {
        for (const Artist& artist : *artistsCache) {
            if (artist.artist_id)
                cached.insert(*artist.artist_id);
        }
    }
    if (cached != *artists_ids)
        loadArtists();
    return artistsCache;
}

void Track::loadArtists()
{
    if (type != TrackType::libraryTrack || !artists_ids || artists_ids->empty())
        return;
    std::vector<Artist> list;
    for (int64_t id : *artists_ids) {
        try {
            list.emplace_back(database, id);
        } catch (const std::exception&) {
            // The artist loader has logged it; the list goes on without that artist.
        }
    }
    // Sorted before it is stored, because artistsText() and updateArtists() join the names in the
    // order of the cache.
    sortInArtistOrder(list);
    artistsCache = std::move(list);
}

// No list gives nullopt, while a list without artists gives an empty text.
std::optional<std::string> Track::artistsText()
{
    auto list = artists();
    if (!list)
        return std::nullopt;
    std::string text;
    for (const Artist& artist : *list)
        appendJoined(text, artist.name);
    return text;
}

// A role's name is looked up among the track's artists, not loaded by its id. This works because
// setRole() adds the role's id to `artists_ids`; a role whose id is not in the list has no name
// here.
std::optional<std::string> Track::m_roleName(const std::optional<int64_t>& roleId)
{
    if (!roleId)
        return std::nullopt;
    auto list = artists();
    if (!list)
        return std::nullopt;
    for (const Artist& artist : *list) {
        if (artist.artist_id == roleId)
            return artist.name;
    }
    return std::nullopt;
}

std::optional<std::string> Track::soloistName() { return m_roleName(soloist_id); }
std::optional<std::string> Track::conductorName() { return m_roleName(conductor_id); }
std::optional<std::string> Track::ensembleName() { return m_roleName(ensemble_id); }

// The two sort keys are copies of the album's and must change together with `album_id`. This
// changes the object alone; the row is not written here.
void Track::setAlbum(const Album& value)
{
    album_id = value.albumId;
    albumCache = value;
    sortBinaryAlbum = value.sortBinaryTitle;
    sortBinaryAlbumArtists = value.sortBinaryAlbumArtists;
}

void Track::setComposer(const std::optional<Artist>& artist)
{
    if (type == TrackType::libraryTrack) {
        if (artist) {
            composer_id = artist->artist_id;
            sortBinaryComposer = artist->sortBinaryName;
        } else {
            composer_id.reset();
            sortBinaryComposer.reset();
        }
        // Caching the given artist spares composer() a load. The write below needs a stored track,
        // so a track without an id just keeps the values until it is saved.
        composerCache = artist;
        if (track_id && database) {
            database->runSync(
                [&] {
                    auto s = prepare(database->connection(),
                                     "UPDATE tracks SET composer_id = ?, sort_binary_composer = ? WHERE track_id = ?");
                    if (!s)
                        return false;
                    bindOptional(*s, 1, artist ? artist->artist_id : std::nullopt);
                    if (artist)
                        s->bindBlob(2, artist->sortBinaryName);
                    else
                        s->bindNull(2);
                    s->bindInt64(3, *track_id);
                    return s->stepResult() == Code::Done;
                },
                0);
        }
    } else if (type == TrackType::streamingTrack) {
        // A streaming track's composer is kept in memory without a write to the tracks table. For
        // types other than these two the call changes nothing.
        composerCache = artist;
        composer_id = artist ? artist->artist_id : std::nullopt;
        sortBinaryComposer = artist ? std::optional(artist->sortBinaryName) : std::nullopt;
    }
}

void Track::setArtistIds(const std::optional<IdSet>& ids)
{
    if (type != TrackType::libraryTrack)
        return;
    artists_ids = ids;
    if (ids) {
        // A role may only name one of the track's artists. With ids {4, 7}, a soloist 4 stays and
        // a conductor 9 is cleared.
        for (auto* role : {&soloist_id, &conductor_id, &ensemble_id}) {
            if (*role && !ids->count(**role))
                role->reset();
        }
    }
    // While a row is being read into the track, its values must not be written back.
    if (loading)
        return;
    // updateArtists() loads artists only when the cache is missing or empty, so a cache left here
    // would give a sort key made from the previous artists.
    artistsCache.reset();
    updateArtists();
}

namespace {

// `role` must be a member of `track` itself, since updateArtists() then writes the role columns
// from the object. With artists {2}, setting soloist 8 gives {2, 8}; clearing the soloist
// afterwards empties the role but leaves 8 among the artists.
void setRole(Track& track, std::optional<int64_t>& role, std::optional<int64_t> id)
{
    if (track.type != TrackType::libraryTrack)
        return;
    role = id;
    if (id) {
        if (!track.artists_ids)
            track.artists_ids.emplace();
        track.artists_ids->insert(*id);
    }
    track.artistsCache.reset();
    track.updateArtists();
}

}  // namespace

void Track::setSoloistId(std::optional<int64_t> id) { setRole(*this, soloist_id, id); }
void Track::setConductorId(std::optional<int64_t> id) { setRole(*this, conductor_id, id); }
void Track::setEnsembleId(std::optional<int64_t> id) { setRole(*this, ensemble_id, id); }

// Brings the artists' sort key, the link rows and the row's composer and role columns in line with
// the object. On failure the database work is undone, but the object keeps its new values.
bool Track::updateArtists()
{
    if (type != TrackType::libraryTrack || loading)
        return false;
    if ((!artistsCache || artistsCache->empty()) && artists_ids && !artists_ids->empty())
        loadArtists();
    std::string joined;
    if (artistsCache) {
        for (const Artist& artist : *artistsCache)
            appendJoined(joined, artist.sortName);
    }
    if (joined.empty())
        sortBinaryArtists.reset();
    else
        sortBinaryArtists = librarySortKey(database, joined);
    // A track that is not stored yet has no rows to change: updating the key in memory counts as
    // success.
    if (!track_id || !database)
        return true;

    return database->runSync(
        [&] {
            SqliteConnection& c = database->connection();
            // The links are deleted and inserted afresh inside one scope, so a failure part way
            // cannot leave the track with half of its artists.
            WriteScope scope(*database, "track_updateArtists");
            bool ok = false;
            if (!scope.opened()) {
                // Nothing written: reported below.
            } else if (auto del = prepare(c, "DELETE FROM tracks_artists WHERE track_id = ?")) {
                del->bindInt64(1, *track_id);
                ok = del->stepResult() == Code::Done;
            }
            if (ok && artists_ids && !artists_ids->empty()) {
                auto insert = prepare(c, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)");
                ok = static_cast<bool>(insert);
                for (auto it = artists_ids->begin(); ok && it != artists_ids->end(); ++it) {
                    insert->bindInt64(1, *track_id).bindInt64(2, *it);
                    ok = insert->stepResult() == Code::Done;
                    // SQLite refuses new bindings on a statement that was stepped and not reset,
                    // so this comes before the next artist.
                    insert->reset();
                }
            }
            if (ok) {
                // setRole() relies on this statement to store the role it changed, as it writes
                // nothing itself.
                auto update = prepare(c, "UPDATE tracks SET sort_binary_artists = ?, composer_id = ?, "
                                         "sort_binary_composer = ?, soloist_id = ?, conductor_id = ?, "
                                         "ensemble_id = ? WHERE track_id = ?");
                ok = static_cast<bool>(update);
                if (ok) {
                    bindOptionalBlob(*update, 1, sortBinaryArtists);
                    bindOptional(*update, 2, composer_id);
                    bindOptionalBlob(*update, 3, sortBinaryComposer);
                    bindOptional(*update, 4, soloist_id);
                    bindOptional(*update, 5, conductor_id);
                    bindOptional(*update, 6, ensemble_id);
                    update->bindInt64(7, *track_id);
                    ok = update->stepResult() == Code::Done;
                }
            }
            if (!ok) {
                // Failures of the steps above end here. If the scope never opened, the reason is
                // in the scope; otherwise it is in the connection.
                logMessage("updateArtists for track rollback " + title + " result:"
                               + (scope.opened() ? c.errorMessage() : scope.error()),
                           Util::LogWarning);
                scope.rollback();
                return false;
            }
            if (!scope.commit()) {
                logMessage("updateArtists for track " + title + " failed with error " + scope.error(),
                           Util::LogError);
                return false;
            }
            return true;
        },
        0);
}

}  // namespace Corvelane::Data
