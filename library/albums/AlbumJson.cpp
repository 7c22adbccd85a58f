// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/Album.h"

#include "library/images/ImageRecord.h"
#include "library/tracks/JsonFields.h"
#include "library/tracks/Track.h"

#include <stdexcept>

namespace Corvelane::Data {

namespace J = JsonFields;

namespace {

// Throws std::runtime_error, the type that readArtists, readComposer and the track loop catch
// around nested records. Being [[noreturn]], it can end a branch that leaves a value unset, as the
// streamingId choice does.
[[noreturn]] void refuse() { throw std::runtime_error("Unable to construct from JSON object"); }

// Writes the key even for an empty list, so each caller tests for emptiness first when it wants
// the key left out. namedValues is handed on to every artist.
void writeArtists(J::Writer& w, const std::vector<Artist>& list, bool namedValues)
{
    J::key(w, "artists");
    w.StartArray();
    for (const Artist& artist : list)
        artist.toJson(w, namedValues);
    w.EndArray();
}

// The address of a cover row: its bytes when the row holds a data URL, else the library
// image address; nothing when the row is missing.
std::optional<std::string> frontCoverAddress(LibraryDatabase& database, int64_t imageId)
{
    ImageRecord image(database);
    if (!image.load(imageId))
        return std::nullopt;
    if (image.isDataUrl)
        return std::string(image.data.begin(), image.data.end());
    return "localdb://image/" + std::to_string(imageId);
}

}  // namespace

// Writes the fields shared by all types first, then those of the album's own type. With
// namedValues it gives a display form: names and a cover address are added and the abstract is
// dropped. The constructor ignores the added objectSource, favorite and imageUri, so nothing that
// must survive a round trip may live in those keys alone.
void Album::toJson(JsonWriter& w, bool namedValues) const
{
    w.StartObject();
    J::integer(w, "type", static_cast<int32_t>(type));
    J::integer(w, "objectSourceIntId", static_cast<int32_t>(objectSource));
    if (namedValues)
        J::text(w, "objectSource", objectSourceName(objectSource));
    J::text(w, "title", title);
    J::nonEmpty(w, "mb_title", mbTitle);
    J::text(w, "sortTitle", sortTitle);
    J::base64(w, "sortBinaryTitle", sortBinaryTitle);
    if (!namedValues)
        J::nonEmpty(w, "abstract", abstract);
    // These three are written whatever their value, zero included, because the constructor refuses
    // an object that lacks any of them.
    J::uinteger(w, "sampleRate", sampleRate);
    J::uinteger(w, "bitdepth", bitdepth);
    J::uinteger(w, "audioChannels", audioChannels);
    J::nonEmpty(w, "mbid", mbid);
    J::nonEmpty(w, "upc", upc);
    J::optInt64(w, "releaseDate", releaseDate);
    J::boolean(w, "isReleaseDateYearOnly", isReleaseDateYearOnly);
    J::optInteger(w, "rating", rating);
    J::optInteger(w, "iTunesRating", iTunesRating);
    J::boolean(w, "isRatingComputed", isRatingComputed);
    J::optDouble(w, "replayGain", replayGain);
    J::optDouble(w, "replayGainPeak", replayGainPeak);
    J::optDouble(w, "loudnessDynamicRange", loudnessDynamicRange);
    J::optInteger(w, "dynamicRangeDR", dynamicRangeDR);
    J::integer(w, "mqa", mqa);
    // JSON has no literal for NaN or infinity, so a date that is not finite is left out
    // altogether.
    if (favoritedDate && std::isfinite(*favoritedDate)) {
        // Double() always writes a floating-point literal, which the reader requires here.
        J::number(w, "favoritedDate", *favoritedDate);
    }
    // Tests just for the presence of a date, so it does not depend on the number above having been
    // written.
    if (namedValues)
        J::boolean(w, "favorite", favoritedDate.has_value());
    J::service(w, service, namedValues);
    // The streaming case below does not write this id itself, yet the constructor refuses a
    // streaming album without one. For that type, this line and the service before it are what
    // make the output readable again.
    if (service)
        J::nonEmpty(w, "streamingId", parentDeviceOrStreamingId);

    // The same member can go out under different keys by type: labelName is "labelName" for
    // library and streaming albums but "radioInfos" for radio and podcast. A key changed in one
    // case must be changed in the matching case of the constructor too. A type with no case here
    // gets just the shared fields.
    switch (type) {
    case AlbumType::library:
        J::optInt64(w, "album_id", albumId);
        J::optBase64(w, "sortBinaryAlbumArtists", sortBinaryAlbumArtists);
        J::boolean(w, "isAlbumArtistComputed", isAlbumArtistComputed);
        if (namedValues) {
            // The display form names the artists and the composer; a const record loads them
            // into a copy rather than into its own caches.
            Album loaded = *this;
            // These names are for display. When a library album is read back, its artists and
            // composer come from artists_ids and composer_id, which are written in both forms.
            if (const std::vector<Artist> list = loaded.artists(); !list.empty())
                writeArtists(w, list, true);
            if (const std::optional<Artist> composerRecord = loaded.composer()) {
                J::key(w, "composer");
                composerRecord->toJson(w, true);
            }
        }
        // A set that is present but empty is written as [], and the constructor skips an empty
        // array, so it comes back as an absent set.
        if (artistIds) {
            J::key(w, "artists_ids");
            w.StartArray();
            for (int64_t id : *artistIds)
                w.Int64(id);
            w.EndArray();
        }
        J::optInt64(w, "composer_id", composerId);
        J::integer(w, "musicalFormat", musicalFormat);
        J::nonEmpty(w, "labelName", labelName);
        J::nonEmpty(w, "labelId", labelId);
        // The address needs a database to look the row up, and a missing row just leaves the key
        // out. The id written after it is what the constructor reads back.
        if (namedValues && frontCoverImageId && database) {
            if (std::optional<std::string> address = frontCoverAddress(*database, *frontCoverImageId))
                J::text(w, "imageUri", *address);
        }
        J::optInt64(w, "frontCoverImage_id", frontCoverImageId);
        if (!leafletBookmark.empty())
            J::base64(w, "leafletBookmark", leafletBookmark);
        // From here to isImageComputed the values are written unconditionally, since the
        // constructor refuses a library album that lacks any of the four.
        J::text(w, "parentDeviceOrStreamingId", parentDeviceOrStreamingId);
        J::text(w, "parentFolder", parentFolder);
        J::boolean(w, "isAlbumComputed", isAlbumComputed);
        J::boolean(w, "isImageComputed", isImageComputed);
        break;
    case AlbumType::file:
        J::optInt64(w, "album_id", albumId);
        // A file album writes what its caches already hold and loads nothing. The cache may be
        // present yet empty, hence the two tests.
        if (artistsCache && !artistsCache->empty())
            writeArtists(w, *artistsCache, namedValues);
        if (composerCache) {
            J::key(w, "composer");
            composerCache->toJson(w, namedValues);
        }
        if (!fileCoverImage.empty())
            J::base64(w, "fileCoverImage", fileCoverImage);
        J::text(w, "parentDeviceOrStreamingId", parentDeviceOrStreamingId);
        J::text(w, "parentFolder", parentFolder);
        J::boolean(w, "isAlbumComputed", isAlbumComputed);
        J::boolean(w, "isImageComputed", isImageComputed);
        break;
    case AlbumType::streaming:
        J::optBase64(w, "sortBinaryAlbumArtists", sortBinaryAlbumArtists);
        if (artistsCache && !artistsCache->empty())
            writeArtists(w, *artistsCache, namedValues);
        if (composerCache) {
            J::key(w, "composer");
            composerCache->toJson(w, namedValues);
        }
        J::integer(w, "musicalFormat", musicalFormat);
        if (!leafletBookmark.empty())
            J::base64(w, "leafletBookmark", leafletBookmark);
        // The first source that is filled wins: an address built from the image id at 1280 by
        // 1280, then the large image, then the small one. The thumbnail is not used as a fallback.
        // The raw fields follow under their own keys, and those are what the constructor restores.
        if (!strmImageId.empty())
            J::text(w, "imageUri", imageUrl(1280, 1280));
        else if (!strmLargeImage.empty())
            J::text(w, "imageUri", strmLargeImage);
        else if (!strmSmallImage.empty())
            J::text(w, "imageUri", strmSmallImage);
        J::nonEmpty(w, "strmImageId", strmImageId);
        J::nonEmpty(w, "strmThumbnail", strmThumbnail);
        J::nonEmpty(w, "strmSmallImage", strmSmallImage);
        J::nonEmpty(w, "strmLargeImage", strmLargeImage);
        J::nonEmpty(w, "genre", genre);
        J::nonEmpty(w, "labelName", labelName);
        J::nonEmpty(w, "labelId", labelId);
        J::integer(w, "discsCount", discsCount);
        J::integer(w, "totalTracks", totalTracks);
        J::number(w, "totalDuration", totalDuration);
        if (!streamingTracks.empty()) {
            J::key(w, "tracks");
            w.StartArray();
            for (const Track& track : streamingTracks) {
                // Track::toJson runs on a copy, which keeps its work off the list held by this
                // const album.
                Track copy = track;
                copy.toJson(w, false, false);
            }
            w.EndArray();
        }
        break;
    case AlbumType::radio:
    case AlbumType::podcast:
        // The same value goes out twice. The constructor takes it back from radioId and does not
        // look at streamingId for these two types.
        J::text(w, "radioId", parentDeviceOrStreamingId);
        J::text(w, "streamingId", parentDeviceOrStreamingId);
        J::nonEmpty(w, "strmThumbnail", strmThumbnail);
        J::nonEmpty(w, "strmSmallImage", strmSmallImage);
        J::nonEmpty(w, "strmLargeImage", strmLargeImage);
        // The radio description is kept in labelName, and the constructor puts radioInfos back
        // there.
        J::nonEmpty(w, "radioInfos", labelName);
        break;
    default:
        break;
    }
    w.EndObject();
}

// Builds an album from what toJson writes. Required members are checked before they are used, and
// a failed check throws, so the caller gets no half-filled album. Most optional members that are
// absent leave their field at its default. The three lambdas hold the reading steps that several
// types share.
Album::Album(LibraryDatabase* db, const JsonValue& o) : database(db)
{
    // IsObject comes first because the member lookups after it need an object. Further down,
    // title, sortTitle and the three audio numbers are dereferenced without a test of their own,
    // which relies on this check.
    if (!o.IsObject() || !J::hasInt(o, "type") || !J::hasInt(o, "objectSourceIntId") || !J::hasString(o, "title")
        || !J::hasString(o, "sortTitle") || !J::hasString(o, "sortBinaryTitle")
        || !J::hasBool(o, "isReleaseDateYearOnly") || !J::hasBool(o, "isRatingComputed")
        || !J::hasUint(o, "sampleRate") || !J::hasUint(o, "bitdepth") || !J::hasUint(o, "audioChannels"))
        refuse();
    const int32_t typeNumber = J::member(o, "type")->GetInt();
    // The range is tested on the plain number, before the cast to the enum: -1 and 6 are refused.
    // A number within the range that has no case in the switch is accepted with the shared fields
    // alone.
    if (typeNumber < 0 || typeNumber > 5)
        refuse();
    objectSource = static_cast<ObjectSource>(J::member(o, "objectSourceIntId")->GetInt());
    type = static_cast<AlbumType>(typeNumber);
    title = *J::optString(o, "title");
    if (auto v = J::optString(o, "mb_title"))
        mbTitle = *v;
    sortTitle = *J::optString(o, "sortTitle");
    sortBinaryTitle = *J::optBase64(o, "sortBinaryTitle");
    if (auto v = J::optString(o, "abstract"))
        abstract = *v;
    sampleRate = *J::optUint(o, "sampleRate");
    bitdepth = *J::optUint(o, "bitdepth");
    audioChannels = *J::optUint(o, "audioChannels");
    if (auto v = J::optString(o, "mbid"))
        mbid = *v;
    if (auto v = J::optString(o, "upc"))
        upc = *v;
    releaseDate = J::optInt64(o, "releaseDate");
    isReleaseDateYearOnly = J::isTrue(o, "isReleaseDateYearOnly");
    rating = J::optInt(o, "rating");
    iTunesRating = J::optInt(o, "iTunesRating");
    isRatingComputed = J::isTrue(o, "isRatingComputed");
    replayGain = J::optNumber(o, "replayGain");
    replayGainPeak = J::optNumber(o, "replayGainPeak");
    loudnessDynamicRange = J::optNumber(o, "loudnessDynamicRange");
    dynamicRangeDR = J::optInt(o, "dynamicRangeDR");
    const auto mqaValue = J::optInt(o, "mqa");
    // An absent value or one outside 0 to 2 becomes 0 and does not refuse the album: 2 stays 2, 3
    // turns into 0.
    mqa = (mqaValue && *mqaValue >= 0 && *mqaValue <= 2) ? *mqaValue : 0;
    // IsDouble is false for a number written without a fraction or exponent, so 5.0 is taken and 5
    // is ignored.
    if (const J::Value* v = J::member(o, "favoritedDate"); v && v->IsDouble())
        favoritedDate = v->GetDouble();
    service = J::service(o);

    // In strict mode the artists get this album's database and one refused artist refuses the
    // whole album. Otherwise they get no database and a refused one is skipped. Elements that are
    // not objects are skipped in both modes. An absent or empty list leaves the cache unset.
    auto readArtists = [&](bool strict) {
        const J::Value* list = J::member(o, "artists");
        if (!list || !list->IsArray() || list->Empty())
            return;
        std::vector<Artist> read;
        for (const auto& element : list->GetArray()) {
            if (!element.IsObject())
                continue;
            try {
                read.emplace_back(strict ? database : nullptr, element);
            } catch (const std::runtime_error&) {
                if (strict)
                    throw;
            }
        }
        // Assigned after the loop, so the cache is never seen partly read. If every element was
        // skipped it holds an empty list, which toJson treats like no list.
        artistsCache = std::move(read);
    };
    auto readComposer = [&] {
        if (const J::Value* v = J::member(o, "composer"); v && v->IsObject()) {
            try {
                // The artist is built before the assignment, so a throw leaves composerCache
                // unset. It gets no database, even for a file album whose artists do.
                composerCache = Artist(nullptr, *v);
            } catch (const std::runtime_error&) {
                // A composer the artist reader refuses is left out.
            }
        }
    };
    // Shared by library and file albums. The library case has already checked that these members
    // exist; a file album may lack the two strings, which then keep their defaults.
    auto readFolder = [&] {
        if (auto v = J::optString(o, "parentDeviceOrStreamingId"))
            parentDeviceOrStreamingId = *v;
        if (auto v = J::optString(o, "parentFolder"))
            parentFolder = *v;
        isAlbumComputed = J::isTrue(o, "isAlbumComputed");
        isImageComputed = J::isTrue(o, "isImageComputed");
    };

    switch (type) {
    case AlbumType::library: {
        if (!J::hasBool(o, "isAlbumArtistComputed") || !J::hasString(o, "parentDeviceOrStreamingId")
            || !J::hasString(o, "parentFolder") || !J::hasBool(o, "isAlbumComputed")
            || !J::hasBool(o, "isImageComputed"))
            refuse();
        albumId = J::optInt64(o, "album_id");
        sortBinaryAlbumArtists = J::optBase64(o, "sortBinaryAlbumArtists");
        isAlbumArtistComputed = J::isTrue(o, "isAlbumArtistComputed");
        // Elements that are not 64-bit integers are dropped without refusing the album: [7, "x"]
        // gives a set holding just 7.
        if (const J::Value* ids = J::member(o, "artists_ids"); ids && ids->IsArray() && !ids->Empty()) {
            artistIds.emplace();
            for (const auto& element : ids->GetArray()) {
                if (element.IsInt64())
                    artistIds->insert(element.GetInt64());
            }
        }
        composerId = J::optInt64(o, "composer_id");
        if (auto v = J::optInt(o, "musicalFormat"))
            musicalFormat = *v;
        if (auto v = J::optString(o, "labelName"))
            labelName = *v;
        if (auto v = J::optString(o, "labelId"))
            labelId = *v;
        frontCoverImageId = J::optInt64(o, "frontCoverImage_id");
        if (auto v = J::optBase64(o, "leafletBookmark"))
            leafletBookmark = *v;
        readFolder();
        break;
    }
    case AlbumType::file:
        albumId = J::optInt64(o, "album_id");
        // Strict, unlike the streaming case: a file album with an artist that cannot be read is
        // refused.
        readArtists(true);
        readComposer();
        if (auto v = J::optBase64(o, "fileCoverImage"))
            fileCoverImage = *v;
        readFolder();
        break;
    case AlbumType::streaming: {
        const J::Value* id = J::member(o, "streamingId");
        // A streaming album is identified by its service together with its id there, so lacking
        // either one refuses it.
        if (!service || !id)
            refuse();
        // The id may arrive as text or as a number and is kept as text: 123 becomes "123". A
        // fraction, or an integer beyond the signed 64-bit range, is refused.
        if (id->IsString())
            parentDeviceOrStreamingId = id->GetString();
        else if (id->IsInt64())
            parentDeviceOrStreamingId = std::to_string(id->GetInt64());
        else
            refuse();
        sortBinaryAlbumArtists = J::optBase64(o, "sortBinaryAlbumArtists");
        readArtists(false);
        readComposer();
        if (auto v = J::optInt(o, "musicalFormat"))
            musicalFormat = *v;
        if (auto v = J::optBase64(o, "leafletBookmark"))
            leafletBookmark = *v;
        // The first entry spells out std::pair because the list's element type is deduced from it;
        // the braced entries after it convert to that type. Each pair joins a key to the member it
        // fills, and an absent key leaves its member alone.
        for (auto [key, field] : {std::pair{"strmImageId", &strmImageId}, {"strmThumbnail", &strmThumbnail},
                                  {"strmSmallImage", &strmSmallImage}, {"strmLargeImage", &strmLargeImage},
                                  {"genre", &genre}, {"labelName", &labelName}, {"labelId", &labelId}}) {
            if (auto v = J::optString(o, key))
                *field = *v;
        }
        if (auto v = J::optInt(o, "discsCount"))
            discsCount = *v;
        // Read from its own key and not counted from the list below, so it can differ from the
        // number of tracks held, for instance after a refused track is skipped.
        if (auto v = J::optInt(o, "totalTracks"))
            totalTracks = *v;
        if (auto v = J::optNumber(o, "totalDuration"))
            totalDuration = *v;
        if (const J::Value* list = J::member(o, "tracks"); list && list->IsArray()) {
            for (const auto& element : list->GetArray()) {
                try {
                    // The tracks are built without a database, whatever this album was given.
                    streamingTracks.push_back(Track::fromJson(nullptr, element));
                } catch (const std::runtime_error&) {
                    // A refused track of a streaming album is skipped.
                }
            }
        }
        break;
    }
    case AlbumType::radio:
    case AlbumType::podcast:
        // Just a string will do here, whereas a streaming album's id may also be a number.
        if (!J::hasString(o, "radioId"))
            refuse();
        parentDeviceOrStreamingId = *J::optString(o, "radioId");
        for (auto [key, field] : {std::pair{"strmThumbnail", &strmThumbnail}, {"strmSmallImage", &strmSmallImage},
                                  {"strmLargeImage", &strmLargeImage}, {"radioInfos", &labelName}}) {
            if (auto v = J::optString(o, key))
                *field = *v;
        }
        break;
    // Reached by type numbers that pass the range check but have no case; such an album keeps the
    // shared fields read above.
    default:
        break;
    }
}

}  // namespace Corvelane::Data
