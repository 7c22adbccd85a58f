// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/CoreDataImport.h"

#include "foundation/log/Log.h"
#include "library/albums/Album.h"
#include "library/albums/AlbumFolder.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/migration/NewLibrarySetUp.h"
#include "library/images/ImageRecord.h"
#include "library/migration/CoreDataStore.h"
#include "library/migration/FilterBrowserConversion.h"
#include "library/migration/KeyedArchive.h"
#include "library/migration/LegacyPreferences.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/ArchivedPredicate.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "library/trash/TrashedTrack.h"
#include "platform/secrets/SecretStore.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Corvelane::Data {

namespace {

using Platform::SqliteStatement;

// Records go to the library a hundred at a time, each group in a savepoint of its own.
constexpr std::int64_t kCoreDataBatch = 100;

// The path's last name, closing slashes ignored: "Music/Abba/" gives "Abba". A path without a
// slash is returned whole.
std::string coreDataLastComponent(const std::string& path)
{
    // The view only points into `path`; the result is copied out of it before the function
    // returns.
    std::string_view view = path;
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    const auto slash = view.rfind('/');
    return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

// What stands before the last slash. A single name has no parent and gives an empty string, which
// computedAlbumOf takes as no artist folder.
std::string coreDataParentPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Only the types 1 and 2 are carried over; a missing value or another number becomes 0.
std::int32_t coreDataLocationType(const StoreValue& value)
{
    const auto type = value.asInt32();
    return type && (*type == 1 || *type == 2) ? *type : 0;
}

// Copies the older store into the library, one kind of record after another. Each stage notes
// which row id a store object received, and later stages turn the store's relations into ids
// through those maps. An object that was skipped or failed to save is missing from its map, so
// whatever points at it simply goes without. Counters and maps build up over a run, so an importer
// serves for one run only.
class CoreDataImporter {
public:
    CoreDataImporter(LibraryDatabase& database, CoreDataStore& store, const CoreDataProgress& progress,
                     std::shared_ptr<Platform::SecretStore> secrets)
        : m_database(database), m_store(store), m_progress(progress), m_secrets(std::move(secrets))
    {
    }

    void run()
    {
        // The whole amount is counted before any work, so that the first report already carries
        // the total.
        for (const char* entity : {"Image", "Artist", "Track", "Playlist", "TrashedTrack"})
            m_total += m_store.count(entity);
        // Albums count twice, once when copied and once when recomputed, and one more step is the
        // closing report. A store of just 10 albums and 200 tracks gives 200 + 20 + 1 = 221.
        m_total += 2 * m_store.count("Album") + 1;
        report();
        // The order is fixed by the maps. Albums look up images and artists, tracks look up
        // artists and albums, the recomputing needs the tracks saved, playlists look up tracks,
        // and the preferences need the albums and playlists as they finally stand.
        images();
        artists();
        albums();
        tracks();
        recomputeAlbums();
        playlists();
        trashedTracks();
        preferences();
        watchedFolders();
        // Skipped records are never counted as done, so the two numbers may not meet; the last
        // argument is what marks the end.
        if (m_progress) m_progress(m_total, m_done + 1, true);
    }

private:
    void report()
    {
        // An empty callback is allowed, and the import then runs without reports.
        if (m_progress) m_progress(m_total, m_done, false);
    }

    // One record more in the running batch: the batch is written once the count reaches a
    // multiple of the batch size.
    template <class Flush>
    void counted(Flush& flush)
    {
        // The count runs on through the stages, so a stage's first batch can be shorter: after 130
        // images the first artists are written at 200, when there are 70 of them. The record must
        // already be in the batch when this is called, and each stage has to flush the rest
        // itself.
        ++m_done;
        if (m_done % kCoreDataBatch == 0) {
            flush();
            report();
        }
    }

    // A group of saves in one savepoint; a save that fails is left out of its map alone.
    template <class Body>
    void inBatch(const char* name, Body&& body)
    {
        // A body that throws leaves the commit uncalled, and the exception travels on to
        // importCoreDataStore, which ends the import.
        WriteScope scope(m_database, name);
        body();
        scope.commit();
    }

    void images()
    {
        // When the objects cannot be fetched the stage adds nothing and the import goes on, which
        // also serves a store that lacks this kind.
        auto objects = m_store.fetchAll("Image");
        std::vector<std::pair<std::string, ImageRecord>> batch;
        // The row id exists only after the save, so the map is filled here and not where the
        // record is built.
        auto flush = [&] {
            inBatch("older_images", [&] {
                for (auto& [key, record] : batch)
                    if (record.save() && record.image_id) m_images[key] = *record.image_id;
            });
            batch.clear();
        };
        if (objects)
            for (const StoreObject& object : *objects) {
                const auto data = object.value("data").asBytes();
                // An image without bytes is passed over, and an album that names it as its cover
                // gets none.
                if (!data) continue;
                ImageRecord record(m_database);
                record.data.assign(data->begin(), data->end());
                batch.emplace_back(object.key, std::move(record));
                counted(flush);
            }
        // Writes what is left below a full hundred; without it the stage's last records would be
        // lost.
        flush();
        report();
    }

    void artists()
    {
        auto objects = m_store.fetchAll("Artist");
        std::vector<std::pair<std::string, Artist>> batch;
        auto flush = [&] {
            inBatch("older_artists", [&] {
                for (auto& [key, artist] : batch)
                    if (artist.save() && artist.artist_id) m_artists[key] = *artist.artist_id;
            });
            batch.clear();
        };
        if (objects)
            for (const StoreObject& object : *objects) {
                auto name = object.value("name").asText();
                // A nameless artist is not taken over. Albums and tracks that refer to it later
                // find no id and leave that credit out.
                if (!name || name->empty()) continue;
                // Each line break becomes a space, so a carriage return with a line feed leaves
                // two. This comes before the sort name is made, which therefore follows the
                // cleaned name.
                std::replace(name->begin(), name->end(), '\r', ' ');
                std::replace(name->begin(), name->end(), '\n', ' ');
                Artist artist(&m_database);
                artist.name = *name;
                artist.setSortName(*name);
                artist.isPerformer = object.value("performer").isTrue();
                artist.isComposer = object.value("composer").isTrue();
                artist.isEnsemble = object.value("ensemble").isTrue();
                batch.emplace_back(object.key, std::move(artist));
                counted(flush);
            }
        flush();
        report();
    }

    // The saved artist behind a store key, or nothing when it was skipped, failed to save or
    // cannot be read back. For uses that need the whole record; artistIdOf is enough for an id.
    std::optional<Artist> loadArtist(const std::string& key)
    {
        const auto found = m_artists.find(key);
        if (found == m_artists.end()) return std::nullopt;
        Artist artist(&m_database);
        if (!artist.load(found->second)) return std::nullopt;
        return artist;
    }

    void albums()
    {
        auto objects = m_store.fetchAll("Album");
        std::vector<std::pair<std::string, Album>> batch;
        auto flush = [&] {
            inBatch("older_albums", [&] {
                // The map holds a list of ids for each album, the form the preferences' maps take,
                // but just one id is ever put in here.
                for (auto& [key, album] : batch)
                    if (album.save() && album.albumId) m_albums[key] = {*album.albumId};
            });
            batch.clear();
        };
        if (objects)
            for (const StoreObject& object : *objects) {
                const auto title = object.value("title").asText();
                // An untitled album is skipped. Its tracks still have their album relation, so
                // trackOf gives them no album at all instead of a computed one.
                if (!title || title->empty()) continue;
                Album album(&m_database);
                album.title = *title;
                album.setSortTitle(*title);
                album.rating = object.value("rating").asInt32();
                album.iTunesRating = object.value("iTunesRating").asInt32();
                // The rating comes from the store and was not worked out from the tracks.
                album.isRatingComputed = false;
                if (auto leaflet = object.value("leafletBookmark").asBytes()) album.leafletBookmark = *leaflet;
                if (auto cover = m_store.related(object, "frontCoverImage", "Image")) {
                    const auto image = m_images.find(cover->key);
                    if (image != m_images.end()) album.frontCoverImageId = image->second;
                }
                std::vector<Artist> list;
                // Artists that cannot be loaded drop out and the others keep their order. If none
                // is left the album's artists are not set.
                for (const std::string& key : m_store.relatedKeys(object, "Album", "albumArtist", "Artist"))
                    if (auto artist = loadArtist(key)) list.push_back(std::move(*artist));
                if (!list.empty()) album.setArtists(list);
                batch.emplace_back(object.key, std::move(album));
                counted(flush);
            }
        flush();
        report();
    }

    // The album a track without album object joins: its folder's computed album, made when
    // the folder has none yet.
    Album computedAlbumOf(const std::string& folder)
    {
        // Three places are tried in turn: the map of this run, the library's own computed albums,
        // and then a new album. A mapped id that no longer loads falls through to the query.
        const auto known = m_computedAlbums.find(folder);
        if (known != m_computedAlbums.end()) {
            Album album(&m_database);
            if (album.load(known->second)) return album;
        }
        Album album(&m_database);
        {
            // The enclosing block ends this statement before the album and its artist are written
            // below.
            SqliteStatement find(m_database.connection(),
                                 "SELECT album_id FROM albums WHERE parent_folder = ? AND is_album_computed = 1");
            find.bindText(1, folder);
            if (find.step() && album.load(find.columnInt64(0))) {
                m_computedAlbums[folder] = *album.albumId;
                return album;
            }
        }
        // Starts from a fresh object, whatever a lookup that failed left in the earlier one.
        album = Album(&m_database);
        album.parentFolder = folder;
        album.title = coreDataNameStem(coreDataLastComponent(folder));
        album.setSortTitle(album.title);
        // The folder names the album and the folder above it the artist: "Music/Abba/Gold" gives
        // the title "Gold" and the artist "Abba". A folder without a parent gets no artist.
        const std::string parent = coreDataParentPath(folder);
        const std::string artistName = parent.empty() ? std::string() : coreDataNameStem(coreDataLastComponent(parent));
        if (!artistName.empty()) {
            // The key has to be set first, because attachComputedAlbumArtist searches by it.
            album.sortBinaryAlbumArtists = librarySortKey(&m_database, artistName);
            attachComputedAlbumArtist(album, artistName);
        }
        album.isAlbumComputed = true;
        // Saved at once and not in a batch: the track being built needs the id, and the folder's
        // next track must find this album instead of making a second one.
        if (album.save() && album.albumId) m_computedAlbums[folder] = *album.albumId;
        // recomputeAlbums goes over this album too, a step the opening count could not know of, so
        // the total grows as the import runs.
        ++m_total;
        return album;
    }

    // The artist whose sort key is the album's album-artist key becomes its only artist,
    // made from the name when there is none.
    void attachComputedAlbumArtist(Album& album, const std::string& name)
    {
        // The search goes by sort key and not by name, so spellings that share a key share an
        // artist. The album's key must be set, since it is read without a test.
        SqliteStatement find(m_database.connection(), "SELECT artist_id, is_performer FROM artists WHERE sort_binary_name IS ?");
        // Sort keys are stored as the bytes they are, as the records write them.
        find.bindBlob(1, *album.sortBinaryAlbumArtists);
        if (find.step()) {
            const std::int64_t id = find.columnInt64(0);
            const bool performer = find.columnInt64(1) != 0;
            Artist artist(&m_database);
            // An artist that cannot be read leaves the album without one; making a second artist
            // with the same key is avoided.
            if (!artist.load(id)) return;
            // An artist known so far only in another role, as a composer for instance, becomes a
            // performer too. One that already is needs no save.
            if (!performer) {
                artist.isPerformer = true;
                artist.save();
            }
            std::vector<Artist> list{artist};
            album.setArtists(list);
            return;
        }
        // This artist comes from a folder name and has no store object, so it does not go into
        // m_artists; the next folder finds it through the query above.
        Artist artist(&m_database);
        artist.name = name;
        artist.setSortName(name);
        artist.isPerformer = true;
        if (!artist.save()) return;
        std::vector<Artist> list{artist};
        album.setArtists(list);
    }

    void tracks()
    {
        auto objects = m_store.fetchAll("Track");
        std::vector<std::pair<std::string, Track>> batch;
        auto flush = [&] {
            // Only the tracks are held back for the batch. trackOf saves computed albums, their
            // artists and album folders while the batch is still being filled, so those writes
            // fall outside this savepoint but inside the import's transaction.
            inBatch("older_tracks", [&] {
                for (auto& [key, track] : batch)
                    if (track.saveSync() && track.track_id) m_tracks[key] = *track.track_id;
            });
            batch.clear();
        };
        if (objects)
            for (const StoreObject& object : *objects) {
                // Read before the path is tested, so a track that is skipped still counts towards
                // the latest change. value_or makes the first date found the starting point of the
                // maximum.
                if (auto modified = object.value("lastModifiedDate").asEpochSeconds())
                    m_maps.latestTrackModification = std::max(m_maps.latestTrackModification.value_or(*modified), *modified);
                const auto relativePath = object.value("locationRelPath").asText();
                // Without a path there is no file to point at. The track stays out of m_tracks,
                // and playlist entries that name it are dropped later.
                if (!relativePath) continue;
                batch.emplace_back(object.key, trackOf(object, *relativePath));
                counted(flush);
            }
        flush();
        report();
    }

    // Looks only at the map and reads nothing from the library, so it costs little for each track.
    std::optional<std::int64_t> artistIdOf(const std::string& key) const
    {
        const auto found = m_artists.find(key);
        if (found == m_artists.end()) return std::nullopt;
        return found->second;
    }

    // For a relation to a single artist; firstMemberArtistId is its counterpart for a relation to
    // several.
    std::optional<std::int64_t> relatedArtistId(const StoreObject& object, const char* relation)
    {
        auto target = m_store.related(object, relation, "Artist");
        return target ? artistIdOf(target->key) : std::nullopt;
    }

    // Takes the first member alone: if that one was not imported the result is empty, and the
    // second is not tried.
    std::optional<std::int64_t> firstMemberArtistId(const StoreObject& object, const char* relation)
    {
        const auto keys = m_store.relatedKeys(object, "Track", relation, "Artist");
        return keys.empty() ? std::nullopt : artistIdOf(keys.front());
    }

    Track trackOf(const StoreObject& object, const std::string& relativePath)
    {
        Track track(&m_database);
        // A track without a title is named after its file, extension included: "Abba/Gold/01.flac"
        // gives "01.flac".
        const std::string title = object.value("title").asText().value_or(coreDataLastComponent(relativePath));
        track.title = title;
        track.setSortTitle(title);
        if (auto artist = firstMemberArtistId(object, "artist")) track.setArtistIds(IdSet{*artist});
        if (auto genre = m_store.related(object, "genre", "Genre"))
            if (auto name = genre->value("name").asText()) track.genre = *name;
        // setComposer takes the whole artist, so the record is loaded here, where the other roles
        // make do with an id.
        if (auto composer = m_store.related(object, "composer", "Artist"))
            if (auto artist = loadArtist(composer->key)) track.setComposer(*artist);
        if (auto grouping = object.value("grouping").asText()) track.grouping = *grouping;
        if (auto id = relatedArtistId(object, "conductor")) track.setConductorId(*id);
        if (auto id = relatedArtistId(object, "ensemble")) track.setEnsembleId(*id);
        if (auto id = firstMemberArtistId(object, "soloist")) track.setSoloistId(*id);
        if (auto text = object.value("instrument").asText()) track.instrument = *text;
        if (auto text = object.value("period").asText()) track.period = *text;
        if (auto text = object.value("style").asText()) track.style = *text;
        if (auto rating = object.value("rating").asInt32()) track.rating = *rating;
        if (auto rating = object.value("iTunesRating").asInt32()) track.iTunesRating = *rating;
        // Whether the track names a device decides more than its location: it also steers the
        // album folder below and the device noted on the album.
        const std::optional<std::string> deviceUuid = object.value("locationDevUUID").asText();
        if (auto v = object.value("startFrame").asInt64()) track.startFrame = *v;
        if (auto v = object.value("endFrame").asInt64()) track.lastFrame = *v;
        if (auto v = object.value("lengthFrames").asInt64()) track.lengthFrames = *v;
        if (auto v = object.value("totalTime").asDouble()) track.totalTime = *v;
        // These four are assigned as they come, so a missing number stays missing; the guarded
        // fields around them keep the track's default instead.
        track.trackNumber = object.value("trackNumber").asInt32();
        track.trackCount = object.value("trackCount").asInt32();
        track.discNumber = object.value("discNumber").asInt32();
        track.discCount = object.value("discCount").asInt32();
        if (auto text = object.value("comments").asText()) track.comment = *text;
        if (auto v = object.value("releaseDate").asEpochSeconds()) track.releaseDate = *v;
        if (auto v = object.value("year").asInt32()) track.year = *v;
        // A store of the earliest model has no added date: its tracks count as added when
        // they were last changed.
        const StoreValue& added = object.columns.count("ZADDEDDATE") ? object.value("addedDate")
                                                                     : object.value("lastModifiedDate");
        // The choice depends on whether the column exists, not on whether it is filled: in a store
        // that has the column, a track with an empty added date does not borrow the date of its
        // last change.
        if (auto v = added.asEpochSeconds()) track.addedDate = *v;
        track.modifiedDate = 0;
        if (auto v = object.value("bitrate").asInt32()) track.bitrate = *v;
        if (auto v = object.value("sampleRate").asInt32()) track.sampleRate = *v;
        if (auto v = object.value("bitdepth").asInt32()) track.bitdepth = *v;
        if (auto v = object.value("audioChannels").asInt32()) track.audioChannels = *v;
        if (auto v = object.value("bpm").asInt32()) track.bpm = *v;
        if (auto v = object.value("playCount").asInt32()) track.playCount = *v;
        if (auto v = object.value("skipCount").asInt32()) track.skipCount = *v;
        if (auto v = object.value("lastPlayedDate").asEpochSeconds()) track.lastPlayedDate = *v;
        if (auto v = object.value("lastSkipDate").asEpochSeconds()) track.lastSkipDate = *v;
        if (auto v = object.value("iTunesPersistentID").asInt64()) track.iTunesPersistentID = *v;
        // An empty bookmark counts as none, so the field keeps its default; the cue sheet's
        // bookmark below follows the same rule.
        if (auto bytes = object.value("locationAlias").asBytes(); bytes && !bytes->empty()) track.locationBookmark = *bytes;
        if (deviceUuid) track.locationDevOrStreamingId = *deviceUuid;
        track.locationRelPath = relativePath;
        track.locationType = coreDataLocationType(object.value("locationType"));
        if (auto text = object.value("fileType").asText()) track.fileType = *text;
        if (auto bytes = object.value("cueSheetAlias").asBytes(); bytes && !bytes->empty()) track.cueSheetBookmark = *bytes;

        const std::string folder = coreDataAlbumFolder(relativePath, deviceUuid.has_value());
        std::optional<Album> album;
        // The relation itself decides the branch. A track that names an album which did not make
        // it into the library gets none; only a track that names no album goes to its folder's
        // computed album.
        if (object.relation("album")) {
            auto older = m_store.related(object, "album", "Album");
            // An album that cannot be found in the store and one that was never mapped both end at
            // end(), so one test covers the two.
            const auto mapped = older ? m_albums.find(older->key) : m_albums.end();
            if (mapped != m_albums.end()) {
                Album loaded(&m_database);
                if (loaded.load(mapped->second.front())) {
                    // The store's albums arrive without a folder, and the first track to reach one
                    // supplies it, saved at once so that the next track sees it. Later tracks from
                    // other folders do not change it.
                    if (loaded.parentFolder.empty()) {
                        loaded.parentFolder = folder;
                        loaded.parentDeviceOrStreamingId = deviceUuid.value_or(std::string());
                        loaded.save();
                    }
                    album = std::move(loaded);
                }
            }
        } else {
            album = computedAlbumOf(folder);
        }
        if (album) {
            // A computed album whose save failed has no id and cannot be linked, though its rating
            // is still looked at below.
            if (album->albumId) track.setAlbum(*album);
            // An unrated track takes over both ratings of its album and is marked as computed:
            // under an album rated 80 it gets 80 with the mark, while a track rated 60 keeps its
            // 60. The track's own iTunes rating is replaced along with it.
            if (!track.rating && album->rating) {
                track.rating = album->rating;
                track.iTunesRating = album->iTunesRating;
                track.ratingComputed = true;
            }
        }
        return track;
    }

    void recomputeAlbums()
    {
        // The ids are collected first, so that no query is still walking the albums table while
        // the loop below changes it. The list covers the computed albums as well as the copied
        // ones.
        std::vector<std::int64_t> ids;
        {
            SqliteStatement all(m_database.connection(), "SELECT album_id FROM albums");
            while (all.step()) ids.push_back(all.columnInt64(0));
        }
        // Exists for this stage only, so that finding an album's tracks does not mean scanning the
        // whole table for each album. It affects speed and not the outcome, so its result is not
        // checked.
        m_database.connection().execIgnoringResult(
            "CREATE INDEX tracks_album_idx_temp ON tracks (album_id, disc_number, track_number)");
        // Prepared once and reused for each album; the tracks carry a copy of their album's artist
        // sort key, which this brings up to date.
        SqliteStatement update(m_database.connection(), "UPDATE tracks SET sort_binary_album_artists = ? WHERE album_id = ?",
                               SqliteStatement::Lifetime::Persistent);
        for (std::int64_t id : ids) {
            Album album(&m_database);
            if (!album.load(id)) continue;
            if (album.recomputeFromTracks() && album.albumId) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so this comes before them.
                update.reset();
                // An album without a key clears the one on its tracks instead of leaving an old
                // value there.
                if (album.sortBinaryAlbumArtists)
                    update.bindBlob(1, *album.sortBinaryAlbumArtists);
                else
                    update.bindNull(1);
                update.bindInt64(2, *album.albumId).stepResult();
            }
            ++m_done;
            if (m_done % kCoreDataBatch == 0) report();
        }
        m_database.connection().execIgnoringResult("DROP INDEX tracks_album_idx_temp");
        report();
    }

    // The playlists go in as one group. Their parents and entries are gathered on the way and
    // written by finishPlaylists once each playlist has its row, because a parent may come after
    // its child in the store.
    void playlists()
    {
        auto objects = m_store.fetchAll("Playlist");
        if (!objects) return report();
        // Counted all at once, skipped ones included, since this stage does not go through
        // counted().
        m_done += static_cast<std::int64_t>(objects->size());
        std::vector<std::pair<std::int64_t, std::string>> parentLinks;
        std::vector<std::pair<std::int64_t, std::vector<std::pair<std::int32_t, std::int64_t>>>> entries;
        std::optional<std::int64_t> importedFolder;
        inBatch("older_playlists", [&] {
            for (const StoreObject& object : *objects) {
                Playlist playlist(&m_database);
                if (auto name = object.value("name").asText()) playlist.title = *name;
                // The view type 1 becomes 2, and each other value becomes 1; a playlist without
                // one keeps the default.
                if (auto view = object.value("viewType").asInt64()) playlist.viewType = *view == 1 ? 2 : 1;
                if (auto bytes = object.value("predicate").asBytes()) playlist.predicateText = archivedRule(*bytes, object);
                if (auto bytes = object.value("filterBrowser").asBytes())
                    for (auto& criterion : convertLegacyFilterBrowser(*bytes, m_database))
                        playlist.filterBrowser.push_back(std::move(criterion));
                const auto kind = object.value("kind").asInt64();
                // Kind 6 is not carried over. It never enters the map, so a playlist that had it
                // as its parent ends up at the top level.
                if (kind && *kind == 6) continue;
                // Saved early because the link needs the child's id. The type is not set yet; the
                // save after the switch writes it to the same record.
                if (auto parent = m_store.related(object, "parent", "Playlist"))
                    if (playlist.save() && playlist.playlistId) parentLinks.emplace_back(*playlist.playlistId, parent->key);
                // A missing kind becomes -1 and so takes the default branch: a normal playlist,
                // whose entries are not read.
                switch (kind.value_or(-1)) {
                case 0: {
                    playlist.type = PlaylistType::normal;
                    std::vector<std::pair<std::int32_t, std::int64_t>> pairs;
                    for (const StoreObject& entry : m_store.membersPointingAt(object, "playlist", {"position", "track"})) {
                        // An entry needs a position and a track that was imported. The others are
                        // dropped and the remaining positions stay as they were, so gaps can
                        // occur.
                        const auto position = entry.value("position").asInt32();
                        auto track = m_store.related(entry, "track", "Track");
                        const auto mapped = track ? m_tracks.find(track->key) : m_tracks.end();
                        if (position && mapped != m_tracks.end()) pairs.emplace_back(*position, mapped->second);
                    }
                    if (playlist.save() && playlist.playlistId) entries.emplace_back(*playlist.playlistId, std::move(pairs));
                    break;
                }
                case 1: playlist.type = PlaylistType::playingQueue; break;
                case 2: playlist.type = PlaylistType::smart; break;
                case 3:
                    playlist.type = PlaylistType::folder;
                    // Both the source number and the exact title must fit. The folder is saved
                    // here to have an id, which the clearing after the group needs.
                    if (object.value("dataSource").asInt64() == 2 && playlist.title == "iTunes imported" &&
                        playlist.save() && playlist.playlistId)
                        importedFolder = *playlist.playlistId;
                    break;
                case 4: playlist.type = PlaylistType::localLibrary; break;
                case 5: playlist.type = PlaylistType::localFavorites; break;
                case 7: playlist.type = PlaylistType::sourceGroup; break;
                default: playlist.type = PlaylistType::normal; break;
                }
                // Fills the map that the parent links and the preferences are resolved through; a
                // playlist that fails to save is in neither.
                if (playlist.save() && playlist.playlistId) m_maps.playlists[object.key] = *playlist.playlistId;
            }
            // Has to follow the loop, when the map is complete, and stays in the same savepoint as
            // the playlists themselves.
            finishPlaylists(parentLinks, entries);
        });
        // Playlists below the imported folder are not kept; the folder itself and any folders
        // inside it are. This has to wait for finishPlaylists, since the descendants can be found
        // only once the parent links are written.
        if (importedFolder) {
            Playlist folder(&m_database);
            std::vector<Playlist> below;
            if (folder.reload(*importedFolder) && folder.loadNonFolderDescendants(below))
                for (Playlist& playlist : below) {
                    // Copied before the removal, so that it does not depend on what remove()
                    // leaves in the object.
                    const std::optional<std::int64_t> id = playlist.playlistId;
                    if (!id || playlist.type == PlaylistType::folder || !playlist.remove()) continue;
                    // The preferences resolve playlists through the map: a removed one is
                    // named by none of them.
                    std::erase_if(m_maps.playlists, [&](const auto& entry) { return entry.second == *id; });
                }
        }
        report();
    }

    // The rule of an older smart playlist; nothing (the playlist keeps none) for an archive
    // that holds no rule.
    std::optional<std::string> archivedRule(const std::string& bytes, const StoreObject& object)
    {
        std::string error;
        const auto root = decodeKeyedArchive(bytes, error, archivedPredicateLimits());
        // Bytes that do not decode are passed over without a message; only an archive that decodes
        // but cannot be turned into a rule is logged.
        if (!root) return std::nullopt;
        // Caught here so that one unreadable rule costs one playlist its rule. Let through, the
        // exception would reach importCoreDataStore and end the whole import.
        try {
            return Predicate::toJsonText(predicateFromArchivedObject(*root));
        } catch (const std::exception&) {
            logMessage("Older library: the rule of playlist " + object.key + " is not one this edition reads; left out",
                       Util::LogWarning);
            return std::nullopt;
        }
    }

    void finishPlaylists(const std::vector<std::pair<std::int64_t, std::string>>& parentLinks,
                         const std::vector<std::pair<std::int64_t, std::vector<std::pair<std::int32_t, std::int64_t>>>>& entries)
    {
        std::map<std::int64_t, std::int64_t> parents;
        for (const auto& [child, parentKey] : parentLinks) {
            // A parent that was not imported gives no link, and the child stays at the top level.
            const auto parent = m_maps.playlists.find(parentKey);
            if (parent != m_maps.playlists.end()) parents[child] = parent->second;
        }
        // The loop moves on by hand, because erase already returns the next link.
        for (auto link = parents.begin(); link != parents.end();) {
            const std::int64_t child = link->first;
            const std::int64_t parent = link->second;
            // The folders come from outside data: a link that would put a folder inside
            // itself is dropped, so every walk of the tree ends.
            bool loops = false;
            // Walks upwards from the child and stops at the first id met twice. With 5 inside 7
            // and 7 inside 5, the walk from 5 sees 7, then 5 again, and drops the link of 5; the
            // one of 7 then ends at 5 and is kept. A playlist merely hanging below such a ring
            // loses its link too when it is visited before the ring is broken.
            std::set<std::int64_t> seen{child};
            for (std::int64_t up = parent; !loops;) {
                if (!seen.insert(up).second) loops = true;
                const auto next = parents.find(up);
                if (next == parents.end()) break;
                up = next->second;
            }
            if (loops) {
                logMessage("Older library: playlist " + std::to_string(child) +
                               " was inside a folder inside itself; it is put at the top",
                           Util::LogWarning);
                link = parents.erase(link);
                continue;
            }
            ++link;
            Playlist playlist(&m_database);
            // The record is read back in full, so that the save changes its parent and keeps the
            // other fields.
            if (!playlist.reload(child)) continue;
            playlist.parentId = parent;
            playlist.save();
        }
        if (entries.empty()) return;
        SqliteStatement insert(m_database.connection(),
                               "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (?,?,?)",
                               SqliteStatement::Lifetime::Persistent);
        for (const auto& [playlistId, pairs] : entries)
            for (const auto& [position, trackId] : pairs) {
                insert.reset();
                insert.bindInt64(1, playlistId).bindInt64(2, position).bindInt64(3, trackId);
                // An entry the database refuses is logged and left out, and the rest of the
                // playlist still goes in.
                if (insert.stepResult() != Platform::SqliteCode::Done)
                    logMessage("Older library: entry " + std::to_string(position) + " of playlist " +
                                   std::to_string(playlistId) + " left out (" + m_database.connection().errorMessage() + ")",
                               Util::LogWarning);
            }
    }

    void trashedTracks()
    {
        auto objects = m_store.fetchAll("TrashedTrack");
        std::vector<TrashedTrack> batch;
        auto flush = [&] {
            inBatch("older_trashed_tracks", [&] {
                // No ids are noted for these, because no later stage refers to a trashed track.
                for (TrashedTrack& trashed : batch) trashed.save();
            });
            batch.clear();
        };
        if (objects)
            for (const StoreObject& object : *objects) {
                const auto relativePath = object.value("locationRelPath").asText();
                // As with the tracks, a record without a path is skipped and not counted.
                if (!relativePath) continue;
                TrashedTrack trashed(m_database);
                if (auto v = object.value("title").asText()) trashed.title = *v;
                trashed.albumTitle = object.value("albumTitle").asText();
                trashed.artistsNames = object.value("artistsNames").asText();
                trashed.grouping = object.value("grouping").asText();
                trashed.composerName = object.value("composerName").asText();
                trashed.genre = object.value("genreName").asText();
                // A zero is treated as no number, here and for the track number, so the field
                // keeps its default.
                if (auto v = object.value("discNumber").asInt32(); v && *v != 0) trashed.discNumber = *v;
                if (auto v = object.value("trackNumber").asInt32(); v && *v != 0) trashed.trackNumber = *v;
                if (auto v = object.value("totalTime").asDouble()) trashed.totalTimeSeconds = *v;
                if (auto v = object.value("bitdepth").asInt32()) trashed.bitdepth = *v;
                if (auto v = object.value("sampleRate").asInt32()) trashed.sampleRate = *v;
                if (auto v = object.value("fileType").asText()) trashed.fileType = *v;
                trashed.iTunesPersistentId = object.value("iTunesPersistentID").asInt64();
                if (auto v = object.value("locationAlias").asBytes(); v && !v->empty()) trashed.locationBookmark = *v;
                // A missing device id becomes an empty string here, whereas the tracks leave their
                // field untouched.
                trashed.locationDevUuid = object.value("locationDevUUID").asText().value_or(std::string());
                trashed.locationRelPath = *relativePath;
                trashed.locationType = coreDataLocationType(object.value("locationType"));
                if (auto v = object.value("cueSheetAlias").asBytes(); v && !v->empty()) trashed.cueSheetBookmark = *v;
                batch.push_back(std::move(trashed));
                counted(flush);
            }
        flush();
        report();
    }

    void preferences()
    {
        std::vector<std::pair<std::string, std::string>> archived;
        if (auto objects = m_store.fetchAll("Preference"))
            for (const StoreObject& object : *objects) {
                auto name = object.value("name").asText();
                auto value = object.value("value").asBytes();
                // Needs both a name and a value. The value is handed on as the bytes the store
                // holds, since reading it is left to migrateLegacyPreferences.
                if (name && value) archived.emplace_back(std::move(*name), std::move(*value));
            }
        // The stages before this one filled the map's playlists and the latest track change
        // directly; the albums were kept apart and join them here, just before the maps are used.
        m_maps.albums = m_albums;
        migrateLegacyPreferences(m_database, archived, m_maps, m_secrets);
    }

    // These folders are in neither the total nor the progress, so this stage makes no report.
    void watchedFolders()
    {
        auto objects = m_store.fetchAll("WatchFolder");
        if (!objects) return;
        for (const StoreObject& object : *objects) {
            const auto devicePath = object.value("devPath").asText();
            const auto rootPath = object.value("rootPath").asText();
            const auto relativePath = object.value("relativePath").asText();
            const auto location = object.value("locationAlias").asBytes();
            const auto mountPoint = object.value("mountPointAlias").asBytes();
            // All five values must be there; a folder that lacks one of them is left out whole.
            if (!devicePath || !rootPath || !relativePath || !location || !mountPoint) continue;
            WatchedFolder folder;
            folder.database = &m_database;
            // Without a device id the device path stands in for it, so the field is filled either
            // way.
            folder.device_uuid = object.value("devUUID").asText().value_or(*devicePath);
            folder.device_path = *devicePath;
            folder.mount_point = *rootPath;
            folder.relative_path = *relativePath;
            // The cast wraps round to the largest 64-bit value; no event id is taken from the
            // store.
            folder.last_event_id = static_cast<std::uint64_t>(-1);
            folder.location_bookmark = *location;
            folder.mount_point_bookmark = *mountPoint;
            folder.save();
        }
    }

    LibraryDatabase& m_database;
    CoreDataStore& m_store;
    // Kept as a reference, like the database and the store, so all three must outlive the
    // importer.
    const CoreDataProgress& m_progress;
    std::shared_ptr<Platform::SecretStore> m_secrets;
    std::int64_t m_total = 0;
    std::int64_t m_done = 0;
    // From here on, the maps lead from a store object's key to the row id it received in the
    // library.
    std::map<std::string, std::int64_t> m_images;
    std::map<std::string, std::int64_t> m_artists;
    std::map<std::string, std::vector<std::int64_t>> m_albums;
    std::map<std::string, std::int64_t> m_tracks;
    // Keyed by folder path and not by store key, because these albums have no object in the store.
    std::map<std::string, std::int64_t> m_computedAlbums;
    LegacyObjectMaps m_maps;
};

}  // namespace

std::string coreDataNameStem(const std::string& name)
{
    const auto dot = name.rfind('.');
    // A dot at the start belongs to the name, so ".flac" stays whole, while "01.flac" gives "01"
    // and "a.b.c" gives "a.b". The last dot of ".." is at 1, which the test for 0 misses, so that
    // name is checked by itself.
    if (dot == std::string::npos || dot == 0 || name == "..") return name;
    return name.substr(0, dot);
}

std::string coreDataAlbumFolder(const std::string& relativePath, bool hasDeviceUuid)
{
    std::string folder = albumFolderOfPath(relativePath);
    // Without a device id the path may still begin with the mount point, which is no part of the
    // album's folder: "Volumes/Disk/Abba/Gold" becomes "Abba/Gold". Eight is the length of
    // "Volumes/".
    if (!hasDeviceUuid && folder.size() > 8 && folder.rfind("Volumes/", 0) == 0) {
        const auto slash = folder.find('/', 8);
        // With nothing behind the volume's name the folder stays as it is, so the cut never leaves
        // an empty string.
        if (slash != std::string::npos && slash + 1 < folder.size()) folder = folder.substr(slash + 1);
    }
    return folder;
}

// Takes the whole store over or nothing of it. The stages, the set-up mark and the commit share
// one transaction, and the result reports success only after that commit; otherwise the reason is
// both returned and logged.
CoreDataImport importCoreDataStore(LibraryDatabase& database, const std::string& storePath,
                                   const CoreDataProgress& progress, std::shared_ptr<Platform::SecretStore> secrets)
{
    CoreDataImport result;
    std::string problem;
    auto store = CoreDataStore::open(storePath, problem);
    if (store) {
        // Every record saves in a savepoint inside the import's one transaction: their undo
        // pages are kept in memory rather than in a temporary file per savepoint, for the
        // import only.
        int tempStore = 0;
        // The connection's setting is read first so that it can be put back; if it cannot be read,
        // 0 is restored, which is SQLite's default.
        if (auto current = SqliteStatement::tryPrepare(database.connection(), "PRAGMA temp_store"); current && current->step())
            tempStore = current->columnInt(0);
        // Set before the transaction is opened, because SQLite can refuse to change its temporary
        // storage inside one.
        database.connection().execIgnoringResult("PRAGMA temp_store = MEMORY");
        {
            // The block around this scope makes sure it has ended before the setting is restored
            // below.
            WriteScope scope(database, "older_store");
            if (!scope.opened()) {
                problem = "cannot write the new library: " + scope.error();
            } else {
                try {
                    // An exception from any stage skips the mark and the commit and goes to the
                    // handler below.
                    CoreDataImporter(database, *store, progress, std::move(secrets)).run();
                    // Kept with the rows, so that a start cut short takes the store over
                    // again only when none of it is in.
                    if (!writeNewLibrarySetUp(database.connection(), NewLibrarySetUp::TookOver))
                        problem = "cannot write the new library: " + database.connection().errorMessage();
                    else if (scope.commit())
                        result.imported = true;
                    else
                        problem = "cannot write the new library: " + scope.error();
                } catch (const std::exception& e) {
                    // Whatever went wrong midway, the new library stays as the start-up made it.
                    problem = std::string("its import stopped (") + e.what() + ")";
                }
            }
        }
        // Reached after a failed import as well as a good one, since the exceptions the stages
        // throw are caught inside the block.
        database.connection().execIgnoringResult("PRAGMA temp_store = " + std::to_string(tempStore));
    }
    // Covers a store that could not be opened too, as open() puts its reason into the same string.
    if (!result.imported) {
        result.problem = problem;
        logMessage("Older library store " + storePath + " not taken over: " + problem, Util::LogError);
    }
    return result;
}

}  // namespace Corvelane::Data
