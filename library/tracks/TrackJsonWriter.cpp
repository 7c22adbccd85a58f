// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "library/tracks/JsonFields.h"

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include <cstring>

namespace Corvelane::Data {

namespace J = JsonFields;

namespace {

// Shared by the library, streaming and file layouts; the callers test the cache first, so an unset
// cache leaves the member out while an empty list still gives "artists":[]. namedValues goes
// unchanged to each artist.
void writeArtistArray(J::Writer& w, const std::vector<Artist>& list, bool namedValues)
{
    J::key(w, "artists");
    w.StartArray();
    for (const Artist& artist : list)
        artist.toJson(w, namedValues);
    w.EndArray();
}

// Runs of members that every layout writes in the same order.
void writeTagTexts(J::Writer& w, const Track& t)
{
    J::optText(w, "instrument", t.instrument);
    J::optText(w, "period", t.period);
    J::optText(w, "style", t.style);
    J::nonEmpty(w, "isrc", t.isrc);
    J::optInteger(w, "rating", t.rating);
}

// Called by three layouts of Track::toJson: library, streaming, and the one for file, radio and
// podcast tracks. A member added here, in writeTagTexts or in writeFormat therefore appears in all
// three, so one that belongs to a single layout has to go into its case of the switch, as
// iTunesRating does.
void writeFrames(J::Writer& w, const Track& t)
{
    J::int64(w, "startFrame", t.startFrame);
    J::int64(w, "lastFrame", t.lastFrame);
    J::int64(w, "lengthFrames", t.lengthFrames);
    J::number(w, "totalTime", t.totalTime);
    J::optInteger(w, "trackNumber", t.trackNumber);
    J::optInteger(w, "trackCount", t.trackCount);
    J::optInteger(w, "discNumber", t.discNumber);
    J::optInteger(w, "discCount", t.discCount);
}

void writeFormat(J::Writer& w, const Track& t)
{
    J::integer(w, "bitrate", t.bitrate);
    J::integer(w, "sampleRate", t.sampleRate);
    J::integer(w, "bitdepth", t.bitdepth);
    J::integer(w, "audioChannels", t.audioChannels);
    J::integer(w, "mqa", t.mqa);
    J::optInteger(w, "bpm", t.bpm);
}

// Two set ids match when their numbers are equal, 7 with 7. A set id never equals an unset one,
// and two unset ids count as equal.
bool sameId(const std::optional<int64_t>& a, const std::optional<int64_t>& b) { return a == b; }

// The role objects of a library track: the first cached artist that holds the role.
void writeRole(J::Writer& w, const char* key, const std::optional<std::vector<Artist>>& cache,
               const std::optional<int64_t>& roleId, bool namedValues)
{
    // Nothing is loaded here: without the cache the role object is left out, and so it is when no
    // cached artist matches. The role's id is still written by toJson as a separate member, so a
    // reader can find the id without the object.
    if (!cache)
        return;
    for (const Artist& artist : *cache) {
        if (sameId(artist.artist_id, roleId)) {
            J::key(w, key);
            artist.toJson(w, namedValues);
            return;
        }
    }
}

// The members of the short form after the source, and the object's end.
void writeReferenceTail(JsonWriter& w, std::optional<int64_t> trackId, double totalTime)
{
    // The type is always written as a library reference, even when the track being written is a
    // full library track, because the short form only points at one. Without an id both track_id
    // and totalTime are left out.
    J::integer(w, "type", static_cast<int32_t>(TrackType::libraryReference));
    if (trackId) {
        J::int64(w, "track_id", *trackId);
        J::number(w, "totalTime", totalTime);
    }
    // Closes the object that the caller opened, so a caller must not write another member or call
    // EndObject after this.
    w.EndObject();
}

}  // namespace

// Builds the short form by hand into `out`, which must hold kReferenceJsonMaxSize bytes; nothing
// checks the space at run time. The text gets no terminating null, so the returned length is the
// only mark of its end. A source of value 2, id 42 and time 180.5 give
// {"objectSourceIntId":2,"type":1,"track_id":42,"totalTime":180.5}.
std::size_t Track::composeReferenceJson(char* out, ObjectSource source, int64_t trackId, double totalTime)
{
    // These texts repeat the names and the order that writeReferenceJson and writeReferenceTail
    // write member by member. A change to the short form has to be made in both places, or its
    // shape would depend on which path wrote it.
    static constexpr char kSource[] = "{\"objectSourceIntId\":";
    static constexpr char kId[] = ",\"type\":1,\"track_id\":";
    static constexpr char kTime[] = ",\"totalTime\":";
    // The type's number is fixed inside kId, so renumbering the enum must stop the build here
    // rather than send a wrong type.
    static_assert(static_cast<int>(TrackType::libraryReference) == 1);
    // The texts, an int32, an int64, a double of at most 25 characters and the brace.
    static_assert(sizeof kSource + sizeof kId + sizeof kTime + 11 + 20 + 25 + 1 <= kReferenceJsonMaxSize);
    char* end = out;
    // Callers pass sizeof minus one to leave out the literal's null byte, which would otherwise
    // land in the middle of the JSON. The number routines return the position after their last
    // character, so `end` always marks the next free byte.
    auto put = [&end](const char* part, std::size_t size) {
        std::memcpy(end, part, size);
        end += size;
    };
    put(kSource, sizeof kSource - 1);
    end = rapidjson::internal::i32toa(static_cast<int32_t>(source), end);
    put(kId, sizeof kId - 1);
    end = rapidjson::internal::i64toa(trackId, end);
    put(kTime, sizeof kTime - 1);
    // As J::number: a value JSON cannot carry is written as 0.
    end = rapidjson::internal::dtoa(std::isfinite(totalTime) ? totalTime : 0.0, end);
    *end++ = '}';
    return static_cast<std::size_t>(end - out);
}

// Writes one complete value, so it fits wherever the writer expects a value, such as an array
// element. With an id the text is composed in one go; without one the object holds just the source
// and the type, and totalTime is ignored.
void Track::writeReferenceJson(JsonWriter& w, ObjectSource source, std::optional<int64_t> trackId, double totalTime)
{
    if (trackId) {
        char text[kReferenceJsonMaxSize];
        // The stack buffer needs to live only for this call. The text goes out as given, and
        // kObjectType tells the writer which kind of value it is, while separators before it
        // remain the writer's work.
        w.RawValue(text, composeReferenceJson(text, source, *trackId, totalTime), rapidjson::kObjectType);
        return;
    }
    w.StartObject();
    J::integer(w, "objectSourceIntId", static_cast<int32_t>(source));
    writeReferenceTail(w, trackId, totalTime);
}

// True when m_loadRemoteRelations would neither load nor drop one of the track's own caches. The
// two must change together, or a track reported as ready could still go to the database while it
// is being written. The album's own artists and composer are not looked at.
bool Track::remoteRelationsAtHand() const
{
    // The same tests as the remote form below makes before it loads or drops a cache.
    if (type != TrackType::libraryTrack)
        return true;
    // The artists count as present once there is a cache; its content is not compared with
    // artists_ids. An empty id list without a cache still counts as work to do.
    if (!artistsCache && artists_ids)
        return false;
    // An album that carries an id is out of date when the track has none. A cached album without
    // an id is kept in that case.
    if (albumCache && albumCache->albumId && !album_id)
        return false;
    if (album_id && (!albumCache || albumCache->albumId != album_id))
        return false;
    const bool composerStale = !composerCache || composerCache->artist_id != composer_id;
    // A missing composer cache is stale by the test above, yet there is nothing to do when
    // composer_id is unset too. Cached artist 7 with composer_id 9 gives false, and so does cached
    // artist 7 with no composer_id, since that cache would be dropped.
    return !(composerStale && (composerCache || composer_id));
}

// Fills the caches ahead of the remote form, so that toJson finds them current. It also loads the
// album's artists and composer, which the call inside toJson does not ask for. Other track types
// are left untouched.
void Track::loadRemoteRelations()
{
    if (type == TrackType::libraryTrack)
        m_loadRemoteRelations(true);
}

// For a run of tracks that share one `read`: two tracks of album 12 cause one load of that album.
// The records stay as first read for as long as `read` lives, so a later change in the database is
// not seen through it.
void Track::loadRemoteRelations(RemoteRelationsRead& read)
{
    if (type == TrackType::libraryTrack)
        m_loadRemoteRelations(true, &read);
}

namespace {

// The record kept in `read` for `id`, made by `load` the first time (none when it fails).
template <class Record, class Load>
const std::optional<Record>& relationRead(std::map<int64_t, std::optional<Record>>* read, int64_t id,
                                          std::optional<Record>& own, Load load)
{
    // Without a shared read the result lives in the caller's `own`, which must outlive the
    // returned reference. With one, the reference points into the map, whose nodes stay in place
    // when further ids are added.
    if (!read) {
        own = load();
        return own;
    }
    // Looked up before emplace because load() is evaluated as an argument and would run even for a
    // known id. A failed load is kept as an empty record, so the same id is not tried again during
    // this read.
    const auto found = read->find(id);
    if (found != read->end())
        return found->second;
    return read->emplace(id, load()).first->second;
}

}  // namespace

// Brings the caches in line with the ids, in three independent steps: artists, album, composer. A
// cache that already fits is not loaded again, so a repeated call costs little. A load that failed
// leaves the album or composer cache empty, and the next call without a shared read tries it
// again.
void Track::m_loadRemoteRelations(bool albumRelations, RemoteRelationsRead* read)
{
    if (!artistsCache && artists_ids && read && !artists_ids->empty()) {
        // loadArtists() with each artist read once for the task.
        std::vector<Artist> list;
        for (int64_t id : *artists_ids) {
            std::optional<Artist> own;
            const auto& artist = relationRead<Artist>(&read->artists, id, own, [&]() -> std::optional<Artist> {
                try {
                    return Artist(database, id);
                } catch (const std::exception&) {
                    // The artist loader has logged it; the list goes on without that artist.
                    return std::nullopt;
                }
            });
            if (artist)
                list.push_back(*artist);
        }
        // The list was filled in the order of the ids, so it is sorted before it becomes the
        // cache. With ids 3, 5 and 8 where 5 fails, the cache holds two artists and is not filled
        // up later, since it now exists.
        sortInArtistOrder(list);
        artistsCache = std::move(list);
    } else if (!artistsCache && artists_ids) {
        loadArtists();
    }
    if (albumCache && albumCache->albumId && !album_id) {
        albumCache.reset();
    } else if (album_id && (!albumCache || albumCache->albumId != album_id)) {
        std::optional<Album> own;
        // The track receives its own copy of the record, so changing its cache does not alter the
        // one kept in `read`. A failed load leaves the cache empty and thereby also removes the
        // outdated album.
        albumCache = relationRead<Album>(read ? &read->albums : nullptr, *album_id, own, [&]() -> std::optional<Album> {
            std::optional<Album> album;
            try {
                album = Album(database, *album_id);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            // The album's remote form reads its artists and composer from a copy of the
            // record: kept here, the copy finds them.
            if (albumRelations) {
                album->artists();
                album->composer();
            }
            return album;
        });
    } else if (albumRelations && albumCache) {
        // Reached when the cached album already fits, or when neither it nor the track has an
        // album id. Its relations are loaded on the track's own copy, outside `read`.
        albumCache->artists();
        albumCache->composer();
    }
    if (!composerCache || composerCache->artist_id != composer_id) {
        // Dropped before the load, so a track without a composer_id ends with no composer instead
        // of the previous one.
        composerCache.reset();
        if (composer_id) {
            std::optional<Artist> own;
            // Composers have a map of their own and load through loadSync, which reports failure
            // by its result. An artist who is also a composer is thus read once for each map.
            composerCache = relationRead<Artist>(read ? &read->composers : nullptr, *composer_id, own,
                                                 [&]() -> std::optional<Artist> {
                                                     Artist loaded(database);
                                                     if (!loaded.loadSync(*composer_id))
                                                         return std::nullopt;
                                                     return loaded;
                                                 });
        }
    }
}

// Writes one complete object in a layout chosen by the track's type. Not const, because the remote
// form of a library track may load or drop its caches. forRemote also passes down to the nested
// artists, album and composer.
void Track::toJson(JsonWriter& w, bool asReference, bool forRemote, std::optional<bool> favoriteOverride)
{
    w.StartObject();
    J::integer(w, "objectSourceIntId", static_cast<int32_t>(objectSource));
    if (forRemote)
        J::text(w, "objectSource", objectSourceName(objectSource));

    // Only library tracks and references have a short form; for the other types asReference has no
    // effect and the full object follows. The tail has already closed the object, hence the
    // return.
    if (asReference && (type == TrackType::libraryTrack || type == TrackType::libraryReference)) {
        writeReferenceTail(w, track_id, totalTime);
        return;
    }

    J::integer(w, "type", static_cast<int32_t>(type));
    if (forRemote) {
        J::boolean(w, "isPlayable", isPlayable);
        // The override replaces only this flag; favoritedDate below is still written from the
        // track itself.
        J::boolean(w, "favorite", favoriteOverride.value_or(favoritedDate.has_value()));
        // Tracks of a service use their stored flag, the others are judged by their format. 44100
        // Hz at 24 bits counts as high resolution, 48000 Hz at 16 bits does not, since both limits
        // must be exceeded rather than met.
        J::boolean(w, "hiRes", service ? hiRes : (sampleRate > 48000 || bitdepth > 16));
    }
    J::optDouble(w, "favoritedDate", favoritedDate);
    J::nonEmpty(w, "mbid", mbid);
    J::boolean(w, "mbDataLoaded", mbDataLoaded);

    switch (type) {
    case TrackType::libraryReference:
        if (track_id) {
            J::int64(w, "track_id", *track_id);
            J::number(w, "totalTime", totalTime);
        }
        break;
    case TrackType::libraryTrack: {
        J::optInt64(w, "track_id", track_id);
        J::service(w, service, forRemote);
        if (forRemote && service && !locationDevOrStreamingId.empty())
            J::text(w, "streamingId", locationDevOrStreamingId);
        J::text(w, "title", title);
        J::text(w, "sortTitle", sortTitle);
        J::base64(w, "sortBinaryTitle", sortBinaryTitle);
        J::optBase64(w, "sortBinaryArtists", sortBinaryArtists);
        if (forRemote) {
            // Has to come before the first use of the artist, album and composer caches in this
            // case, including the role objects further down. Without a shared read, whatever is
            // missing or out of date is read from the database here, in the middle of writing.
            m_loadRemoteRelations(false);
            if (artistsCache)
                writeArtistArray(w, *artistsCache, true);
            if (albumCache) {
                J::key(w, "album");
                albumCache->toJson(w, true);
            }
        }
        // Ids are written in both forms, whereas the artists, album and composer objects appear
        // only in the remote one.
        if (artists_ids) {
            J::key(w, "artists_ids");
            w.StartArray();
            for (int64_t id : *artists_ids)
                w.Int64(id);
            w.EndArray();
        }
        J::optInt64(w, "album_id", album_id);
        J::optBase64(w, "sortBinaryAlbum", sortBinaryAlbum);
        J::optBase64(w, "sortBinaryAlbumArtists", sortBinaryAlbumArtists);
        J::optText(w, "genre", genre);
        if (forRemote) {
            if (composerCache) {
                J::key(w, "composer");
                composerCache->toJson(w, true);
            }
        }
        J::optInt64(w, "composer_id", composer_id);
        J::optBase64(w, "sortBinaryComposer", sortBinaryComposer);
        J::optText(w, "grouping", grouping);
        // The roles are picked from artistsCache in both forms. The remote form has just filled
        // it, while the local form writes them only if something loaded the artists earlier.
        writeRole(w, "soloist", artistsCache, soloist_id, forRemote);
        writeRole(w, "conductor", artistsCache, conductor_id, forRemote);
        writeRole(w, "ensemble", artistsCache, ensemble_id, forRemote);
        J::optInt64(w, "soloist_id", soloist_id);
        J::optInt64(w, "conductor_id", conductor_id);
        J::optInt64(w, "ensemble_id", ensemble_id);
        writeTagTexts(w, *this);
        J::optInteger(w, "iTunesRating", iTunesRating);
        J::boolean(w, "ratingComputed", ratingComputed);
        writeFrames(w, *this);
        J::optText(w, "comment", comment);
        J::optInt64(w, "releaseDate", releaseDate);
        J::optInteger(w, "year", year);
        J::int64(w, "addedDate", addedDate);
        J::int64(w, "modifiedDate", modifiedDate);
        writeFormat(w, *this);
        J::integer(w, "playCount", playCount);
        J::optInt64(w, "lastPlayedDate", lastPlayedDate);
        J::integer(w, "skipCount", skipCount);
        J::optInt64(w, "lastSkipDate", lastSkipDate);
        J::optDouble(w, "replayGain", replayGain);
        J::optDouble(w, "replayGainPeak", replayGainPeak);
        J::optDouble(w, "loudnessDR", loudnessDR);
        J::optInteger(w, "drRating", drRating);
        J::optInt64(w, "iTunesPersistentID", iTunesPersistentID);
        J::optBase64(w, "locationBookmark", locationBookmark);
        J::text(w, "locationDevOrStreamingId", locationDevOrStreamingId);
        J::text(w, "locationRelPath", locationRelPath.string());
        J::integer(w, "locationType", locationType);
        J::text(w, "fileType", fileType);
        J::optBase64(w, "cueSheetBookmark", cueSheetBookmark);
        break;
    }
    // Nothing is loaded for a streaming track: its artists, album and composer are written from
    // whatever the caches hold, in the local form as well as the remote one.
    case TrackType::streamingTrack:
        J::optInt64(w, "track_id", track_id);
        J::text(w, "title", title);
        J::text(w, "sortTitle", sortTitle);
        J::base64(w, "sortBinaryTitle", sortBinaryTitle);
        J::service(w, service, forRemote);
        J::nonEmpty(w, "streamingId", locationDevOrStreamingId);
        if (artistsCache)
            writeArtistArray(w, *artistsCache, forRemote);
        J::optBase64(w, "sortBinaryArtists", sortBinaryArtists);
        if (albumCache) {
            J::key(w, "album");
            albumCache->toJson(w, forRemote);
        }
        J::optBase64(w, "sortBinaryAlbum", sortBinaryAlbum);
        J::optBase64(w, "sortBinaryAlbumArtists", sortBinaryAlbumArtists);
        J::optText(w, "genre", genre);
        if (composerCache) {
            J::key(w, "composer");
            composerCache->toJson(w, forRemote);
        }
        J::optBase64(w, "sortBinaryComposer", sortBinaryComposer);
        J::optText(w, "grouping", grouping);
        writeTagTexts(w, *this);
        writeFrames(w, *this);
        J::optInt64(w, "releaseDate", releaseDate);
        writeFormat(w, *this);
        J::integer(w, "playCount", playCount);
        J::optInt64(w, "lastPlayedDate", lastPlayedDate);
        J::integer(w, "skipCount", skipCount);
        J::optInt64(w, "lastSkipDate", lastSkipDate);
        J::optDouble(w, "replayGain", replayGain);
        J::optDouble(w, "replayGainPeak", replayGainPeak);
        J::optBase64(w, "locationBookmark", locationBookmark);
        J::text(w, "fileType", fileType);
        J::nonEmpty(w, "playlistTrackId", playlistTrackId);
        J::nonEmpty(w, "parentPlaylistId", parentPlaylistId);
        break;
    case TrackType::fileTrack:
    case TrackType::radioTrack:
    case TrackType::podcastTrack:
        J::text(w, "title", title);
        J::text(w, "sortTitle", sortTitle);
        if (albumCache) {
            J::key(w, "album");
            albumCache->toJson(w, forRemote);
        }
        J::optText(w, "genre", genre);
        if (composerCache) {
            J::key(w, "composer");
            composerCache->toJson(w, forRemote);
        }
        J::optText(w, "grouping", grouping);
        if (artistsCache)
            writeArtistArray(w, *artistsCache, forRemote);
        J::optInt64(w, "soloist_id", soloist_id);
        J::optInt64(w, "conductor_id", conductor_id);
        J::optInt64(w, "ensemble_id", ensemble_id);
        writeTagTexts(w, *this);
        J::boolean(w, "ratingComputed", ratingComputed);
        writeFrames(w, *this);
        J::optText(w, "comment", comment);
        J::optInt64(w, "releaseDate", releaseDate);
        J::optInteger(w, "year", year);
        J::int64(w, "modifiedDate", modifiedDate);
        writeFormat(w, *this);
        J::optDouble(w, "replayGain", replayGain);
        J::optDouble(w, "replayGainPeak", replayGainPeak);
        J::optDouble(w, "loudnessDR", loudnessDR);
        J::optInteger(w, "drRating", drRating);
        J::optBase64(w, "locationBookmark", locationBookmark);
        // Decided by the source and not by the type, so that radio and podcast entries carry the
        // same text under both names, streamingId and locationDevOrStreamingId.
        if (objectSource == ObjectSource::radio || objectSource == ObjectSource::podcast)
            J::text(w, "streamingId", locationDevOrStreamingId);
        J::text(w, "locationDevOrStreamingId", locationDevOrStreamingId);
        J::text(w, "locationRelPath", locationRelPath.string());
        J::integer(w, "locationType", locationType);
        J::text(w, "fileType", fileType);
        J::optBase64(w, "cueSheetBookmark", cueSheetBookmark);
        break;
    }
    // Closes the object for each case of the switch, so a case must leave by break and not close
    // it itself.
    w.EndObject();
}

}  // namespace Corvelane::Data
