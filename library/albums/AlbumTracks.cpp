// SPDX-License-Identifier: GPL-3.0-or-later
// The album's tracks, artists, composer and favourite mark, and its identity in the library.

#include "library/albums/Album.h"
#include "library/albums/AlbumQueries.h"

#include "foundation/log/Log.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// Fills the list inside one runSync call. A statement that cannot be prepared gives the same empty
// list as a query without rows, and stepping stops at the first result other than Row.
// Track::fromRow reads the columns, so sql has to select Track::rowColumnList().
std::vector<Track> readTracks(LibraryDatabase& database, const std::string& sql,
                              const std::function<void(SqliteStatement&)>& bind)
{
    std::vector<Track> list;
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return;
            bind(*s);
            while (s->stepResult() == Code::Row)
                list.push_back(Track::fromRow(*s, &database));
        },
        0);
    return list;
}

// Byte order of sort keys: unsigned bytes, a proper prefix first.
bool keyLess(const std::string& a, const std::string& b)
{
    // Where char is signed, byte 0xC3 would compare as -61 and sort before "A" (65). The casts
    // make it 195, so it sorts after.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

bool Album::save()
{
    if (type != AlbumType::library || !database)
        return false;
    return database->runSync([&] { return saveTask(); }, 0);
}

// Deletes the row in albums and clears albumId only on success, so a failed call can be repeated.
// A DELETE that matches no row also ends in Done and counts as removed.
bool Album::remove()
{
    if (!database || !albumId)
        return false;
    const bool removed = database->runSync(
        [&] {
            auto s = prepare(database->connection(), "DELETE FROM albums WHERE album_id = ?");
            return s && s->bindInt64(1, *albumId).stepResult() == Code::Done;
        },
        0);
    if (removed)
        albumId.reset();
    return removed;
}

// For a library album artistIds decides the answer, and artistsCache is used only while it holds
// exactly those ids. Otherwise the artists are loaded again.
std::vector<Artist> Album::artists()
{
    if (type != AlbumType::library)
        return artistsCache.value_or(std::vector<Artist>());
    if (!artistIds || artistIds->empty())
        return {};
    if (artistsCache) {
        // Comparing sets ignores order and artists without an id. A cache of 3 and 7 serves the
        // ids {3, 7}, but adding 9 to the ids forces a reload.
        std::set<int64_t> cachedIds;
        for (const Artist& artist : *artistsCache) {
            if (artist.artist_id)
                cachedIds.insert(*artist.artist_id);
        }
        if (cachedIds == *artistIds)
            return *artistsCache;
    }
    if (!albumId || !database)
        return {};
    std::vector<Artist> loaded;
    database->runSync(
        [&] {
            // An artist that fails to load is left out. If 7 of {3, 7} fails, the cache holds just
            // 3, no longer equals the ids, and the next call tries again.
            for (int64_t id : *artistIds) {
                Artist artist(database);
                if (artist.load(id))
                    loaded.push_back(std::move(artist));
            }
        },
        0);
    // The set was walked in id order, so the result needs sorting to match the order setArtists()
    // leaves in the cache.
    std::sort(loaded.begin(), loaded.end(),
              [](const Artist& a, const Artist& b) { return keyLess(a.sortBinaryName, b.sortBinaryName); });
    artistsCache = loaded;
    return loaded;
}

// On a library album the caller's own list is sorted and stripped of repeats; on a streaming album
// it stays as given. The fields change before the database write, and a rollback undoes only the
// rows.
bool Album::setArtists(std::vector<Artist>& list)
{
    if (type == AlbumType::streaming) {
        artistsCache = list;
        if (list.empty()) {
            sortBinaryAlbumArtists.reset();
        } else {
            // The streaming key joins the artists' existing keys in the given order, so "abc" and
            // "xyz" become "abc,xyz". The library branch below makes one new key from the joined
            // sort names instead.
            std::string key = list.front().sortBinaryName;
            for (std::size_t i = 1; i < list.size(); ++i)
                key.append(",").append(list[i].sortBinaryName);
            sortBinaryAlbumArtists = std::move(key);
        }
        return true;
    }
    if (type != AlbumType::library)
        return false;
    // std::unique drops only neighbouring repeats, so sorting has to come first. The stable sort
    // keeps the caller's order among artists with equal keys.
    std::stable_sort(list.begin(), list.end(),
                     [](const Artist& a, const Artist& b) { return keyLess(a.sortBinaryName, b.sortBinaryName); });
    list.erase(std::unique(list.begin(), list.end(), [](const Artist& a, const Artist& b) { return a.isSameArtist(b); }),
               list.end());
    std::set<int64_t> ids;
    std::string joined;
    // An artist without an id still adds its name to the joined text, but contributes nothing to
    // artistIds.
    for (const Artist& artist : list) {
        if (artist.artist_id)
            ids.insert(*artist.artist_id);
        appendJoined(joined, artist.sortName);
    }
    artistIds = ids;
    if (joined.empty())
        sortBinaryAlbumArtists.reset();
    else
        sortBinaryAlbumArtists = librarySortKey(database, joined);
    isAlbumArtistComputed = false;
    artistsCache = list;
    // An album with no id or no database is changed in memory only, and that counts as success.
    if (!albumId || !database)
        return true;

    const bool written = database->runSync(
        [&] {
            SqliteConnection& c = database->connection();
            WriteScope scope(*database, "album_setArtists");
            if (!scope.opened()) {
                logMessage("setArtists for album " + title + " failed with error " + scope.error(), Util::LogError);
                return false;
            }
            // The links are replaced as a whole: the old rows go first, then new ones are
            // inserted. m_insertArtistLinks() is given no list, so the album's fields must already
            // describe the new artists.
            auto del = prepare(c, "DELETE FROM albums_artists WHERE album_id = ?");
            bool ok = del && del->bindInt64(1, *albumId).stepResult() == Code::Done;
            if (ok)
                ok = m_insertArtistLinks();
            if (ok) {
                auto update = prepare(c, "UPDATE albums SET sort_binary_album_artists = ?, is_album_artist_computed = ? "
                                         "WHERE album_id = ?");
                ok = static_cast<bool>(update);
                if (ok) {
                    bindOptionalBlob(*update, 1, sortBinaryAlbumArtists);
                    update->bindInt64(2, 0).bindInt64(3, *albumId);
                    ok = update->stepResult() == Code::Done;
                }
            }
            if (!ok) {
                // The error text is read before the rollback, whose own statements could replace
                // the connection's last message.
                logMessage("setArtists for album rollback " + title + " result: " + c.errorMessage(), Util::LogError);
                scope.rollback();
                return false;
            }
            if (!scope.commit()) {
                logMessage("setArtists for album " + title + " failed with error " + scope.error(), Util::LogError);
                return false;
            }
            return true;
        },
        0);
    // An emptied list hands the album artists back to the computation from the tracks.
    if (written && list.empty())
        recomputeFromTracks();
    return written;
}

// Loads the composer on first use. A filled cache is returned without comparing it to composerId,
// so code that changes the id must also reset the cache.
std::optional<Artist> Album::composer()
{
    if (type != AlbumType::library || composerCache)
        return composerCache;
    if (!composerId || !database)
        return std::nullopt;
    try {
        composerCache = Artist(database, *composerId);
    } catch (const std::runtime_error&) {
        // A failed load leaves the cache empty, so the next call tries again. Exceptions other
        // than std::runtime_error pass through to the caller.
        composerCache.reset();
    }
    return composerCache;
}

std::vector<Track> Album::tracks()
{
    if (type == AlbumType::streaming)
        return streamingTracks;
    if (type != AlbumType::library || !albumId || !database)
        return {};
    return queryAlbumTracks(*albumId, *database);
}

std::vector<Track> queryAlbumTracks(int64_t albumId, LibraryDatabase& database)
{
    // The path settles ties, so two tracks with the same disc and track number keep a fixed order.
    // SQLite sorts NULL numbers first.
    const std::string sql = "SELECT " + std::string(Track::rowColumnList())
                            + "  FROM tracks WHERE album_id = ? ORDER BY disc_number, track_number, location_rel_path";
    return readTracks(database, sql, [&](SqliteStatement& s) { s.bindInt64(1, albumId); });
}

std::vector<Track> Album::tracksInFolder(const std::string& deviceId, const std::string& folder, bool includeSubfolders)
{
    if (!albumId || !database)
        return {};
    // Folders match exactly, byte for byte, at a folder boundary: "Jazz" never takes "Jazzy".
    const std::string condition = includeSubfolders ? FolderPrefix::condition("parent_folder", 3, 4)
                                                    : std::string("parent_folder = ?3");
    // The parameters are numbered because the folder condition is built separately: its 3 and 4
    // must agree with the bindings below. ?4 exists only when subfolders are included, hence the
    // conditional bind.
    const std::string sql = "SELECT " + std::string(Track::rowColumnList())
                            + "  FROM tracks WHERE album_id = ?1 AND source = 0 AND location_dev_or_strmid = ?2 AND "
                            + condition + " ORDER BY disc_number, track_number, location_rel_path";
    return readTracks(*database, sql, [&](SqliteStatement& s) {
        s.bindInt64(1, *albumId).bindText(2, deviceId).bindText(3, FolderPrefix::exact(folder));
        if (includeSubfolders)
            s.bindText(4, FolderPrefix::below(folder));
    });
}

// Makes the list the album's whole track set. With tracks 1, 2, 3 stored and 2, 3, 4 given, all
// three are detached first, then 2, 3 and 4 are assigned, leaving 1 without an album. An empty
// list only detaches.
bool Album::setTracks(std::vector<Track>& list)
{
    if (type == AlbumType::streaming) {
        if (&list != &streamingTracks)
            streamingTracks = list;
        return true;
    }
    if (type != AlbumType::library || !albumId || !database)
        return false;
    return database->runSync(
        [&] {
            SqliteConnection& c = database->connection();
            bool committed = false;
            {
                WriteScope scope(*database, "album_setTracks");
                if (!scope.opened()) {
                    logMessage("setTracks for album " + title + " failed with error " + scope.error(), Util::LogError);
                    return false;
                }
                auto detach = prepare(c, "UPDATE tracks SET album_id = NULL, sort_binary_album = NULL, "
                                         "sort_binary_album_artists = NULL WHERE album_id = ?");
                bool ok = detach && detach->bindInt64(1, *albumId).stepResult() == Code::Done;
                detach.release();
                if (ok && !list.empty()) {
                    // Only neighbouring repeats go, because the order is kept: A A B A becomes A B
                    // A. A track still listed twice just receives the same values twice.
                    list.erase(std::unique(list.begin(), list.end(),
                                           [](const Track& a, const Track& b) { return a.isSameItem(b); }),
                               list.end());
                    auto assign = prepare(c, "UPDATE tracks SET album_id = ?, sort_binary_album = ?, "
                                             "sort_binary_album_artists = ? WHERE track_id = ?");
                    ok = static_cast<bool>(assign);
                    for (auto it = list.begin(); ok && it != list.end(); ++it) {
                        // A track without an id has no row to update; it is skipped without
                        // failing the whole change.
                        if (!it->track_id)
                            continue;
                        // Collation keys are bytes: as TEXT they would sort before every BLOB key
                        // and never equal one, splitting the album in ordered and grouped lists.
                        assign->bindInt64(1, *albumId).bindBlob(2, sortBinaryTitle);
                        bindOptionalBlob(*assign, 3, sortBinaryAlbumArtists);
                        assign->bindInt64(4, *it->track_id);
                        ok = assign->stepResult() == Code::Done;
                        // SQLite refuses new bindings on a stepped statement until it is reset.
                        // The reset keeps the old values, so they are cleared separately before
                        // the next track.
                        assign->reset();
                        assign->clearBindings();
                    }
                }
                if (!ok) {
                    logMessage("setTracks for album rollback " + title + " result: " + c.errorMessage(), Util::LogError);
                    scope.rollback();
                    return false;
                }
                committed = scope.commit();
                if (!committed) {
                    logMessage("setTracks for album " + title + " failed with error " + scope.error(), Util::LogError);
                    return false;
                }
            }
            // The inner block has ended the WriteScope by now, so this runs after the commit but
            // within the same runSync call.
            recomputeFromTracks();
            return true;
        },
        0);
}

std::pair<int32_t, double> Album::tracksCountAndDuration()
{
    if (type == AlbumType::streaming)
        return {totalTracks, totalDuration};
    if (type != AlbumType::library || !albumId || !database)
        return {0, 0.0};
    return database->runSync(
        [&]() -> std::pair<int32_t, double> {
            // An aggregate without GROUP BY returns one row even for no tracks, with count 0 and a
            // NULL sum, which becomes 0.0. Lengths of 200, NULL and 180.5 give 3 tracks and 380.5
            // seconds.
            auto s = prepare(database->connection(),
                             "SELECT count(album_id), sum(total_time_seconds) FROM tracks where album_id = ?");
            if (!s || s->bindInt64(1, *albumId).stepResult() != Code::Row)
                return {0, 0.0};
            return {static_cast<int32_t>(s->columnInt64(0)), s->columnIsNull(1) ? 0.0 : s->columnDouble(1)};
        },
        0);
}

// The mark is stored as a time, so marking a favourite again replaces the earlier date. An album
// without an id or database keeps it in memory and reports success.
bool Album::setFavorite(bool favorite)
{
    if (type != AlbumType::library)
        return false;
    if (favorite)
        favoritedDate = currentSeconds();
    else
        favoritedDate.reset();
    if (!albumId || !database)
        return true;
    return writeFavoriteDate(*database, "UPDATE albums SET favorite_date = ? WHERE album_id = ?", favoritedDate,
                             *albumId, "album " + title);
}

std::optional<Album> Album::findMatchingAlbum()
{
    if (type != AlbumType::library || !database)
        return std::nullopt;
    // Artists are compared by keys made from their names, not by id, so two artist rows whose
    // names give the same key count as equal. The set ignores order and repeats.
    auto keysOf = [this](Album& album) {
        std::set<std::string> keys;
        for (const Artist& artist : album.artists())
            keys.insert(librarySortKey(database, artist.name));
        return keys;
    };
    const std::set<std::string> ownKeys = keysOf(*this);
    std::vector<int64_t> candidates;
    database->runSync(
        [&] {
            // IS NOT also works when this album has no id: against NULL it accepts every stored
            // id, where <> would accept none. NOCASE folds ASCII letters only, so "Blue" finds
            // "BLUE" but "É" does not find "é".
            auto s = prepare(database->connection(),
                             "SELECT album_id FROM albums WHERE album_id IS NOT ? AND title IS ? COLLATE NOCASE");
            if (!s)
                return;
            bindOptional(*s, 1, albumId);
            s->bindText(2, title);
            while (s->stepResult() == Code::Row)
                candidates.push_back(s->columnInt64(0));
        },
        0);
    for (int64_t id : candidates) {
        Album candidate(database);
        if (!database->runSync([&] { return candidate.load(id); }, 0))
            continue;
        // The second test lets an album without artists match a candidate whose artists were
        // computed. Had they been set explicitly, the keys would have to be equal. The first match
        // wins, and the query fixes no order among candidates.
        if (keysOf(candidate) == ownKeys || (candidate.isAlbumArtistComputed && ownKeys.empty()))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace Corvelane::Data
