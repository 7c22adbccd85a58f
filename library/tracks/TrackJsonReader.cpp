// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "library/tracks/JsonFields.h"

#include <stdexcept>

namespace Corvelane::Data {

namespace J = JsonFields;

namespace {

// Builds track records from JSON and rejects a bad object by exception. The type number picks a
// branch; each branch checks its table of required keys and only then runs the shared readers,
// which fetch those keys without testing for them again. A key fetched that way therefore has to
// stand in the table of each type that reaches the reader. The remote entry point runs the same
// parse first, then reduces, refuses or strips the result. Rejections made here go through this
// one function and so carry the same text.
[[noreturn]] void refuse() { throw std::runtime_error("Unable to construct from JSON object"); }

// The kind has to suit the getter used later: integer goes with GetInt, int64 with GetInt64 and
// number with GetDouble.
enum class Kind { integer, int64, number, text, boolean };

struct Required {
    const char* key;
    Kind kind;
};

bool present(const J::Value& o, const Required& r)
{
    switch (r.kind) {
    case Kind::integer:
        return J::hasInt(o, r.key);
    case Kind::int64:
        return J::hasInt64(o, r.key);
    case Kind::number:
        return J::hasNumber(o, r.key);
    case Kind::text:
        return J::hasString(o, r.key);
    case Kind::boolean:
        return J::hasBool(o, r.key);
    }
    return false;
}

// The table's length is deduced from the array, so a key added to a table is checked without
// further change. The first key that is missing or of the wrong kind ends the parse; keys outside
// the table are ignored.
template <size_t N>
void requireAll(const J::Value& o, const Required (&keys)[N])
{
    for (const Required& r : keys) {
        if (!present(o, r))
            refuse();
    }
}

constexpr Required kLibraryRequired[] = {
    {"title", Kind::text},          {"sortTitle", Kind::text},     {"sortBinaryTitle", Kind::text},
    {"ratingComputed", Kind::boolean}, {"startFrame", Kind::int64}, {"lastFrame", Kind::int64},
    {"lengthFrames", Kind::int64},  {"totalTime", Kind::number},   {"addedDate", Kind::int64},
    {"modifiedDate", Kind::int64},  {"bitrate", Kind::integer},    {"sampleRate", Kind::integer},
    {"bitdepth", Kind::integer},    {"audioChannels", Kind::integer}, {"playCount", Kind::integer},
    {"skipCount", Kind::integer},   {"locationDevOrStreamingId", Kind::text},
    {"locationRelPath", Kind::text}, {"locationType", Kind::integer}, {"fileType", Kind::text},
};
// A reference carries no description, only the id and the duration.
constexpr Required kReferenceRequired[] = {{"track_id", Kind::int64}, {"totalTime", Kind::number}};
// No location or modifiedDate is asked for here, because the streaming branch does not run
// readLibraryAndFileOptionals, which fetches them unconditionally.
constexpr Required kStreamingRequired[] = {
    {"title", Kind::text},         {"sortTitle", Kind::text},       {"sortBinaryTitle", Kind::text},
    {"startFrame", Kind::int64},   {"lastFrame", Kind::int64},      {"lengthFrames", Kind::int64},
    {"totalTime", Kind::number},   {"bitrate", Kind::integer},      {"sampleRate", Kind::integer},
    {"bitdepth", Kind::integer},   {"audioChannels", Kind::integer}, {"playCount", Kind::integer},
    {"skipCount", Kind::integer},  {"fileType", Kind::text},
};
// Shared by file, radio and podcast records. It asks for neither play counts nor binary sort keys,
// since that branch reads none of them.
constexpr Required kFileRequired[] = {
    {"title", Kind::text},         {"sortTitle", Kind::text},         {"startFrame", Kind::int64},
    {"lastFrame", Kind::int64},    {"lengthFrames", Kind::int64},     {"totalTime", Kind::number},
    {"modifiedDate", Kind::int64}, {"bitrate", Kind::integer},        {"sampleRate", Kind::integer},
    {"bitdepth", Kind::integer},   {"audioChannels", Kind::integer},  {"locationDevOrStreamingId", Kind::text},
    {"locationRelPath", Kind::text}, {"locationType", Kind::integer}, {"fileType", Kind::text},
};

// An out-of-range value becomes 0 rather than the nearest bound: with a max of 2, an input of 2
// stays 2, while 3, -1 and a missing key all give 0.
int32_t clampedInt(const J::Value& o, const char* key, int32_t max)
{
    const auto v = J::optInt(o, key);
    return (v && *v >= 0 && *v <= max) ? *v : 0;
}

// Call only after requireAll with the library, streaming or file table. An absent optional key
// leaves the field as it was, except for mbDataLoaded and mqa, which are assigned on every call.
void readCommonOptionals(Track& t, const J::Value& o)
{
    if (auto v = J::optString(o, "mbid"))
        t.mbid = *v;
    t.mbDataLoaded = J::isTrue(o, "mbDataLoaded");
    if (auto v = J::optString(o, "genre"))
        t.genre = v;
    if (auto v = J::optString(o, "grouping"))
        t.grouping = v;
    if (auto v = J::optString(o, "instrument"))
        t.instrument = v;
    if (auto v = J::optString(o, "period"))
        t.period = v;
    if (auto v = J::optString(o, "style"))
        t.style = v;
    if (auto v = J::optString(o, "isrc"))
        t.isrc = *v;
    if (auto v = J::optInt(o, "rating"))
        t.rating = v;
    if (auto v = J::optInt(o, "trackNumber"))
        t.trackNumber = v;
    if (auto v = J::optInt(o, "trackCount"))
        t.trackCount = v;
    if (auto v = J::optInt(o, "discNumber"))
        t.discNumber = v;
    if (auto v = J::optInt(o, "discCount"))
        t.discCount = v;
    if (auto v = J::optInt64(o, "releaseDate"))
        t.releaseDate = v;
    t.mqa = clampedInt(o, "mqa", 2);
    if (auto v = J::optInt(o, "bpm"))
        t.bpm = v;
    if (auto v = J::optNumber(o, "replayGain"))
        t.replayGain = v;
    if (auto v = J::optNumber(o, "replayGainPeak"))
        t.replayGainPeak = v;
    if (auto v = J::optBase64(o, "locationBookmark"))
        t.locationBookmark = v;
    // From here on the keys are required ones, present in all three tables, and are dereferenced
    // without a test. Dropping one of them from a table would turn a refused object into a null
    // dereference.
    t.startFrame = J::member(o, "startFrame")->GetInt64();
    t.lastFrame = J::member(o, "lastFrame")->GetInt64();
    t.lengthFrames = J::member(o, "lengthFrames")->GetInt64();
    t.totalTime = J::member(o, "totalTime")->GetDouble();
    t.bitrate = J::member(o, "bitrate")->GetInt();
    t.sampleRate = J::member(o, "sampleRate")->GetInt();
    t.bitdepth = J::member(o, "bitdepth")->GetInt();
    t.audioChannels = J::member(o, "audioChannels")->GetInt();
    t.title = *J::optString(o, "title");
    t.sortTitle = *J::optString(o, "sortTitle");
    t.fileType = *J::optString(o, "fileType");
}

// Runs for library, file, radio and podcast records, after their table has been checked:
// modifiedDate and the location texts at the end are fetched without a test.
void readLibraryAndFileOptionals(Track& t, const J::Value& o)
{
    if (auto v = J::optInt64(o, "soloist_id"))
        t.soloist_id = v;
    if (auto v = J::optInt64(o, "conductor_id"))
        t.conductor_id = v;
    if (auto v = J::optInt64(o, "ensemble_id"))
        t.ensemble_id = v;
    if (auto v = J::optString(o, "comment"))
        t.comment = v;
    if (auto v = J::optInt(o, "year"))
        t.year = v;
    if (auto v = J::optNumber(o, "loudnessDR"))
        t.loudnessDR = v;
    if (auto v = J::optInt(o, "drRating"))
        t.drRating = v;
    if (auto v = J::optBase64(o, "cueSheetBookmark"))
        t.cueSheetBookmark = v;
    t.modifiedDate = J::member(o, "modifiedDate")->GetInt64();
    t.locationDevOrStreamingId = *J::optString(o, "locationDevOrStreamingId");
    t.locationRelPath = *J::optString(o, "locationRelPath");
    t.locationType = clampedInt(o, "locationType", 3);
}

// The keys are byte strings, which JSON text cannot carry as they are, so they travel as base64
// and are decoded here. Used for the library and streaming forms only.
void readSortKeys(Track& t, const J::Value& o)
{
    t.sortBinaryTitle = *J::optBase64(o, "sortBinaryTitle");
    if (auto v = J::optBase64(o, "sortBinaryArtists"))
        t.sortBinaryArtists = v;
    if (auto v = J::optBase64(o, "sortBinaryAlbum"))
        t.sortBinaryAlbum = v;
    if (auto v = J::optBase64(o, "sortBinaryAlbumArtists"))
        t.sortBinaryAlbumArtists = v;
    if (auto v = J::optBase64(o, "sortBinaryComposer"))
        t.sortBinaryComposer = v;
}

// Fills the caches from nested objects for the types that carry their relations with them. A full
// library record does not come through here: it keeps ids, from which its relations can be loaded
// later.
void readCachedRelations(Track& t, const J::Value& o, LibraryDatabase* database)
{
    const J::Value* list = J::member(o, "artists");
    // A missing or empty list leaves artistsCache unset. Elements that are not objects are
    // skipped, so a list of one number gives a cache that is set but empty.
    if (list && list->IsArray() && !list->Empty()) {
        t.artistsCache.emplace();
        t.artistsCache->reserve(list->Size());
        for (const auto& element : list->GetArray()) {
            if (element.IsObject())
                t.artistsCache->emplace_back(database, element);
        }
    }
    if (const J::Value* album = J::member(o, "album"); album && album->IsObject())
        t.albumCache = Album(database, *album);
    if (const J::Value* composer = J::member(o, "composer"); composer && composer->IsObject())
        t.composerCache = Artist(database, *composer);
}

// A stream location must be a web address: a radio or podcast record carrying a file URL
// would otherwise be opened as a local file.
bool isWebLocation(const std::string& location)
{
    return location.empty() || location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}

}  // namespace

Track Track::fromJson(LibraryDatabase* db, const JsonValue& o)
{
    // The object test has to come first, as the member look-ups after it need an object.
    if (!o.IsObject() || !J::hasInt(o, "objectSourceIntId") || !J::hasInt(o, "type"))
        refuse();
    // The number is checked before it is cast, so that the switch below is not entered with a type
    // outside 0 to 5.
    const int32_t typeNumber = J::member(o, "type")->GetInt();
    if (typeNumber < 0 || typeNumber > 5)
        refuse();

    Track t(db);
    t.objectSource = static_cast<ObjectSource>(J::member(o, "objectSourceIntId")->GetInt());
    t.type = static_cast<TrackType>(typeNumber);
    // Read ahead of the switch, so a favourite date is kept for every type, a bare reference
    // included.
    if (auto v = J::optNumber(o, "favoritedDate"))
        t.favoritedDate = v;

    switch (t.type) {
    case TrackType::libraryReference:
        requireAll(o, kReferenceRequired);
        t.track_id = J::member(o, "track_id")->GetInt64();
        t.totalTime = J::member(o, "totalTime")->GetDouble();
        break;
    case TrackType::libraryTrack: {
        requireAll(o, kLibraryRequired);
        readCommonOptionals(t, o);
        readLibraryAndFileOptionals(t, o);
        readSortKeys(t, o);
        // Optional in this form, unlike in a reference: a full library record may come without an
        // id, and fromRemoteJson has to test for it.
        t.track_id = J::optInt64(o, "track_id");
        t.service = J::service(o);
        t.ratingComputed = J::isTrue(o, "ratingComputed");
        t.addedDate = J::member(o, "addedDate")->GetInt64();
        t.playCount = J::member(o, "playCount")->GetInt();
        t.skipCount = J::member(o, "skipCount")->GetInt();
        if (auto v = J::optInt64(o, "album_id"))
            t.album_id = v;
        if (auto v = J::optInt64(o, "composer_id"))
            t.composer_id = v;
        if (auto v = J::optInt(o, "iTunesRating"))
            t.iTunesRating = v;
        if (auto v = J::optInt64(o, "lastPlayedDate"))
            t.lastPlayedDate = v;
        if (auto v = J::optInt64(o, "lastSkipDate"))
            t.lastSkipDate = v;
        if (auto v = J::optInt64(o, "iTunesPersistentID"))
            t.iTunesPersistentID = v;
        const J::Value* ids = J::member(o, "artists_ids");
        // Elements that are not 64-bit integers are skipped and duplicates merge in the set: [7,
        // "x", 7] gives {7}. A missing or empty array leaves artists_ids unset, which is distinct
        // from an empty set.
        if (ids && ids->IsArray() && !ids->Empty()) {
            t.artists_ids.emplace();
            for (const auto& element : ids->GetArray()) {
                if (element.IsInt64())
                    t.artists_ids->insert(element.GetInt64());
            }
        }
        break;
    }
    case TrackType::streamingTrack: {
        // A catalogue id means something only within its service, and isSameItem compares both, so
        // an item without a service is refused.
        const auto service = J::service(o);
        if (!service)
            refuse();
        requireAll(o, kStreamingRequired);
        t.service = service;
        readCommonOptionals(t, o);
        readSortKeys(t, o);
        t.track_id = J::optInt64(o, "track_id");
        t.playCount = J::member(o, "playCount")->GetInt();
        t.skipCount = J::member(o, "skipCount")->GetInt();
        // The catalogue id shares the field that holds the device id of a file. The key is
        // optional; without it the field keeps its default.
        if (auto v = J::optString(o, "streamingId"))
            t.locationDevOrStreamingId = *v;
        if (auto v = J::optString(o, "playlistTrackId"))
            t.playlistTrackId = *v;
        if (auto v = J::optString(o, "parentPlaylistId"))
            t.parentPlaylistId = *v;
        readCachedRelations(t, o, db);
        break;
    }
    case TrackType::fileTrack:
    case TrackType::radioTrack:
    case TrackType::podcastTrack:
        requireAll(o, kFileRequired);
        readCommonOptionals(t, o);
        readLibraryAndFileOptionals(t, o);
        // Has to follow readLibraryAndFileOptionals, which sets the path tested here. File tracks
        // are exempt, since a local path is normal for them.
        if (t.type != TrackType::fileTrack && !isWebLocation(t.locationRelPath.string()))
            refuse();
        readCachedRelations(t, o, db);
        break;
    }
    return t;
}

// The whole object is parsed by the ordinary rules first, so a full library record lacking a
// required key is refused even though only its id and duration would be kept.
Track Track::fromRemoteJson(LibraryDatabase* db, const JsonValue& o)
{
    Track t = fromJson(db, o);
    switch (t.type) {
    case TrackType::libraryTrack:
    case TrackType::libraryReference: {
        // The library row is the truth: a client names a track, it does not describe it.
        if (!t.track_id)
            refuse();
        // Passing false reads no row, so an id that is not in the library is not noticed here. The
        // duration is copied over because the new reference holds nothing but the id.
        Track reference = loadById(db, *t.track_id, false);
        reference.totalTime = t.totalTime;
        return reference;
    }
    case TrackType::fileTrack:
        // A client could otherwise point the player at any readable file by bookmark.
        if (t.locationType == 1 || t.locationBookmark || t.cueSheetBookmark)
            refuse();
        return t;
    // Streaming, radio and podcast records end here: their bookmarks are dropped without refusing
    // the record, unlike a file track's.
    default:
        t.locationBookmark.reset();
        t.cueSheetBookmark.reset();
        return t;
    }
}

}  // namespace Corvelane::Data
