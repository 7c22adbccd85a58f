// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/library/tracks/TrackTestSupport.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace Corvelane::Testing {

using namespace Corvelane::Data;

// Supplies tracks with nearly every field filled, and helpers that take them to JSON text and
// back. sampleTrack sets the values common to all types first, then a switch adds, replaces or
// clears fields for the type asked for. trackJson and trackFromJsonText are the two directions of
// a round trip, and keysOf reduces the written text to its member names.
Track sampleTrack(TrackType type)
{
    Track t(nullptr);
    t.type = type;
    t.title = "Cello Suite No. 1";
    t.sortTitle = "Cello Suite No. 1";
    // The explicit length of 12 keeps the bytes after the embedded NUL; without it the string
    // would end at "cello". The last byte, 0xff, is never valid in UTF-8.
    t.sortBinaryTitle = std::string("cello\0suite\xff", 12);
    t.grouping = "Suites";
    t.genre = "Classical";
    t.instrument = "Cello";
    t.period = "Baroque";
    t.style = "Suite";
    t.mbid = "mb-1";
    t.mbDataLoaded = true;
    t.isrc = "GBAYE0000001";
    t.rating = 80;
    t.ratingComputed = true;
    t.startFrame = 10;
    t.lastFrame = 441000;
    t.lengthFrames = 440990;
    t.totalTime = 180.5;
    t.trackNumber = 1;
    t.trackCount = 6;
    t.discNumber = 1;
    t.discCount = 2;
    t.comment = "live";
    t.releaseDate = 946684800;
    t.year = 2000;
    t.addedDate = 1600000000;
    t.modifiedDate = 1600000100;
    t.bitrate = 1411;
    t.sampleRate = 96000;
    t.bitdepth = 24;
    t.audioChannels = 2;
    t.mqa = 1;
    t.bpm = 60;
    t.playCount = 3;
    t.skipCount = 1;
    t.replayGain = -6.5;
    t.replayGainPeak = 0.98;
    t.loudnessDR = 11.2;
    t.drRating = 12;
    // Five bytes with a NUL in the middle, so the length has to be given here too.
    t.locationBookmark = std::string("\x01\x02\0" "bm", 5);
    t.locationDevOrStreamingId = "VOLUME-1";
    t.locationRelPath = "Music/Bach/01.flac";
    t.locationType = 1;
    t.fileType = "FLAC";
    t.favoritedDate = 1650000000.25;
    switch (type) {
    case TrackType::libraryTrack:
        t.track_id = 42;
        t.service = Streaming::Service::TIDAL;
        t.sortBinaryArtists = "ARTISTS";
        t.sortBinaryAlbum = "ALBUM";
        t.sortBinaryAlbumArtists = "ALBUMARTISTS";
        t.sortBinaryComposer = "COMPOSER";
        t.artists_ids = IdSet{3, 5, 7};
        t.album_id = 9;
        t.composer_id = 11;
        t.soloist_id = 3;
        t.conductor_id = 5;
        t.ensemble_id = 7;
        t.iTunesRating = 60;
        t.lastPlayedDate = 1700000000;
        t.lastSkipDate = 1700000100;
        // Needs more than 32 bits, so a narrowing conversion would change it.
        t.iTunesPersistentID = 0x123456789abLL;
        t.cueSheetBookmark = "cue";
        break;
    case TrackType::streamingTrack:
        t.track_id = 43;
        t.service = Streaming::Service::Qobuz;
        t.objectSource = ObjectSource::streamingTemp;
        // Replaces the "VOLUME-1" set above for all types.
        t.locationDevOrStreamingId = "987";
        t.sortBinaryArtists = "artists";
        t.playlistTrackId = "pt-1";
        t.parentPlaylistId = "pl-1";
        // These four were filled above; clearing them gives a sample with absent optional values.
        t.comment.reset();
        t.year.reset();
        t.loudnessDR.reset();
        t.drRating.reset();
        break;
    // Takes fileTrack and every type without a case of its own; the latter get the radio source.
    default:
        t.objectSource = type == TrackType::fileTrack ? ObjectSource::fileTemp : ObjectSource::radio;
        t.sortBinaryTitle = "track the";
        t.ratingComputed = false;  // written for these types, never read back
        t.soloist_id = 0;
        t.conductor_id = 1;
        t.cueSheetBookmark = "cue";
        // Types other than fileTrack get a stream URL as their path and lose both bookmarks,
        // including the cue sheet one set just above.
        if (type != TrackType::fileTrack) {
            t.locationRelPath = "https://radio.example/stream";
            t.locationType = 2;
            t.locationBookmark.reset();
            t.cueSheetBookmark.reset();
        }
        break;
    }
    return t;
}

std::string trackJson(Track& track, bool asReference, bool forRemote)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    track.toJson(writer, asReference, forRemote);
    return buffer.GetString();
}

Track trackFromJsonText(const std::string& text, LibraryDatabase* database)
{
    rapidjson::Document document;
    // The iterative parser keeps its own stack, so deeply nested text does not use up the call
    // stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    // Throwing keeps a typing error in a test's JSON from being taken for a result of fromJson.
    if (document.HasParseError())
        throw std::logic_error("test JSON does not parse: " + text);
    return Track::fromJson(database, document);
}

// Gives the top-level names in the order written, so {"b":1,"a":{"c":2}} yields "b,a" and an empty
// object yields an empty string. The text must hold a JSON object, as GetObject requires one.
std::string keysOf(const std::string& objectText)
{
    rapidjson::Document document;
    document.Parse(objectText.c_str());
    std::string keys;
    for (const auto& member : document.GetObject()) {
        if (!keys.empty())
            keys += ",";
        keys += member.name.GetString();
    }
    return keys;
}

}  // namespace Corvelane::Testing
