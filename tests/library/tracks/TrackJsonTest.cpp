// SPDX-License-Identifier: GPL-3.0-or-later
// The three JSON forms of a track: member names, order and omissions, round trips, and the
// reader's refusals of mistyped or missing members.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "tests/library/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_tracks_TrackJsonTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// The object text with one member replaced (or removed when `value` is empty).
std::string edited(const std::string& text, const char* key, const std::string& value)
{
    // Works on a parsed copy, so the caller's text stays intact and one base string can serve many
    // cases.
    rapidjson::Document document;
    document.Parse(text.c_str());
    // RapidJSON fills the gap left by a removed member with the last one, and a key that is absent
    // is simply ignored. Member order therefore changes here, so edited text suits tests of
    // reading, not tests of member order.
    document.RemoveMember(key);
    if (!value.empty()) {
        // The replacement borrows the outer document's allocator, so whatever the parse allocates
        // lives as long as the document it is about to join. The value is given as JSON text: "5"
        // makes a number, while a string needs its own quotes, as in "\"5\"".
        rapidjson::Document replacement(&document.GetAllocator());
        replacement.Parse(value.c_str());
        // The new member goes to the end of the object, whatever place the old one had. A key the
        // text did not hold is added the same way, which lets a case plant a member that the
        // writer leaves out.
        document.AddMember(rapidjson::Value(key, document.GetAllocator()), rapidjson::Value(replacement, document.GetAllocator()),
                           document.GetAllocator());
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

}  // namespace

// Compares the member names of each form as one comma-joined string, so a renamed, missing, extra
// or moved member fails the row. A deliberate change to the written form has to be made in these
// strings too.
TEST(TrackJson, EachTypeWritesItsMembersInItsOwnOrder)
{
    struct Case {
        const char* name;
        TrackType type;
        bool asReference;
        bool forRemote;
        std::string keys;
    };
    // Shared start of the full forms that are not remote. The remote row spells out its own start,
    // because objectSource comes second there and isPlayable, favorite and hiRes stand before
    // favoritedDate. The trailing comma lets the next part be appended directly.
    const std::string head = "objectSourceIntId,type,favoritedDate,mbid,mbDataLoaded,";
    // File and radio tracks share this run and differ only in what follows: the file form goes on
    // with locationBookmark and ends with cueSheetBookmark, while the radio form has neither and
    // puts streamingId first.
    const std::string fileBody =
        "title,sortTitle,genre,grouping,soloist_id,conductor_id,instrument,period,style,isrc,rating,ratingComputed,"
        "startFrame,lastFrame,lengthFrames,totalTime,trackNumber,trackCount,discNumber,discCount,comment,releaseDate,"
        "year,modifiedDate,bitrate,sampleRate,bitdepth,audioChannels,mqa,bpm,replayGain,replayGainPeak,loudnessDR,"
        "drRating,";
    // A reference keeps four members whatever else the track holds, and its remote variant adds
    // only objectSource. The reference rows do not use the shared start, since they leave out
    // favoritedDate, mbid and mbDataLoaded.
    const std::vector<Case> cases{
        {"library track", TrackType::libraryTrack, false, false,
         head + "track_id,service,title,sortTitle,sortBinaryTitle,sortBinaryArtists,artists_ids,album_id,"
                "sortBinaryAlbum,sortBinaryAlbumArtists,genre,composer_id,sortBinaryComposer,grouping,soloist_id,"
                "conductor_id,ensemble_id,instrument,period,style,isrc,rating,iTunesRating,ratingComputed,startFrame,"
                "lastFrame,lengthFrames,totalTime,trackNumber,trackCount,discNumber,discCount,comment,releaseDate,year,"
                "addedDate,modifiedDate,bitrate,sampleRate,bitdepth,audioChannels,mqa,bpm,playCount,lastPlayedDate,"
                "skipCount,lastSkipDate,replayGain,replayGainPeak,loudnessDR,drRating,iTunesPersistentID,"
                "locationBookmark,locationDevOrStreamingId,locationRelPath,locationType,fileType,cueSheetBookmark"},
        {"library track as reference", TrackType::libraryTrack, true, false,
         "objectSourceIntId,type,track_id,totalTime"},
        {"library track as reference, remote", TrackType::libraryTrack, true, true,
         "objectSourceIntId,objectSource,type,track_id,totalTime"},
        {"streaming track", TrackType::streamingTrack, false, false,
         head + "track_id,title,sortTitle,sortBinaryTitle,service,streamingId,sortBinaryArtists,genre,grouping,"
                "instrument,period,style,isrc,rating,startFrame,lastFrame,lengthFrames,totalTime,trackNumber,"
                "trackCount,discNumber,discCount,releaseDate,bitrate,sampleRate,bitdepth,audioChannels,mqa,bpm,"
                "playCount,skipCount,replayGain,replayGainPeak,locationBookmark,fileType,playlistTrackId,"
                "parentPlaylistId"},
        {"streaming track, remote", TrackType::streamingTrack, false, true,
         "objectSourceIntId,objectSource,type,isPlayable,favorite,hiRes,favoritedDate,mbid,mbDataLoaded,"
         "track_id,title,sortTitle,sortBinaryTitle,service,streamingId,sortBinaryArtists,genre,grouping,"
         "instrument,period,style,isrc,rating,startFrame,lastFrame,lengthFrames,totalTime,trackNumber,"
         "trackCount,discNumber,discCount,releaseDate,bitrate,sampleRate,bitdepth,audioChannels,mqa,bpm,"
         "playCount,skipCount,replayGain,replayGainPeak,locationBookmark,fileType,playlistTrackId,"
         "parentPlaylistId"},
        {"file track", TrackType::fileTrack, false, false,
         head + fileBody
             + "locationBookmark,locationDevOrStreamingId,locationRelPath,locationType,fileType,cueSheetBookmark"},
        {"radio track", TrackType::radioTrack, false, false,
         head + fileBody + "streamingId,locationDevOrStreamingId,locationRelPath,locationType,fileType"},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh sample, so nothing that writing one form may change in a track
        // reaches the next row.
        Track track = sampleTrack(c.type);
        EXPECT_EQ(keysOf(trackJson(track, c.asReference, c.forRemote)), c.keys) << c.name;
    }
}

// Writes, reads and writes again. Equal texts show that nothing written was lost in reading, but a
// value spoilt on the first write would match itself, so some fields are also compared with the
// original track.
TEST(TrackJson, PlainFormRoundTripsEveryTypeUnchanged)
{
    for (TrackType type : {TrackType::libraryTrack, TrackType::streamingTrack, TrackType::fileTrack,
                           TrackType::radioTrack, TrackType::podcastTrack}) {
        Track original = sampleTrack(type);
        const std::string first = trackJson(original);
        Track read = trackFromJsonText(first);
        EXPECT_EQ(trackJson(read), first) << static_cast<int>(type);
        EXPECT_EQ(read.type, type);
        // This also covers types whose form has no such member, such as radio: there the reader
        // has to arrive at the same bookmark state as the sample without any text to go by.
        EXPECT_EQ(read.locationBookmark, original.locationBookmark);
        EXPECT_EQ(read.favoritedDate, original.favoritedDate);
    }
    Track sample = sampleTrack(TrackType::libraryTrack);
    Track library = trackFromJsonText(trackJson(sample));
    // The explicit length 12 is 5 + 1 + 5 + 1 bytes; without it the string would end at the NUL
    // after "cello". The 0xff byte cannot occur in UTF-8, so the sort key must survive as raw
    // bytes and not merely as text.
    EXPECT_EQ(library.sortBinaryTitle, std::string("cello\0suite\xff", 12));
    // This value needs 41 bits, so a reader that went through a 32-bit integer would cut it.
    EXPECT_EQ(library.iTunesPersistentID, 0x123456789abLL);
    EXPECT_EQ(library.artists_ids, (IdSet{3, 5, 7}));
}

// Zero is a real value for both fields. Code that tested them for truth instead of presence could
// drop a 0.0 on the way out or in.
TEST(TrackJson, ZeroGainAndZeroFavouriteDateSurvive)
{
    Track track = sampleTrack(TrackType::libraryTrack);
    track.replayGain = 0.0;
    track.favoritedDate = 0.0;
    Track read = trackFromJsonText(trackJson(track));
    EXPECT_EQ(read.replayGain, 0.0);
    EXPECT_EQ(read.favoritedDate, 0.0);
}

TEST(TrackJson, ReaderRefusesBadObjectsWholeAndClampsWhatItMay)
{
    // One text is written per form and each case changes a single member of it, so a refusal can
    // be traced to that member.
    Track library = sampleTrack(TrackType::libraryTrack);
    Track streaming = sampleTrack(TrackType::streamingTrack);
    Track radio = sampleTrack(TrackType::radioTrack);
    const std::string lib = trackJson(library);
    const std::string strm = trackJson(streaming);
    const std::string rad = trackJson(radio);
    const std::string ref = trackJson(library, true);
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        // Must be set in every row that reads, because calling an empty std::function throws. Rows
        // that are refused leave it empty.
        std::function<void(const Track&)> check;
    };
    // Wrong JSON kinds are refused, but an integer may stand for a double: totalTime 180 reads as
    // 180.0, while bitrate 320.5 fails. Out-of-range mqa and locationType fall back to 0, yet
    // objectSourceIntId 9 is kept. In [5, "x", 7, 5] the text is skipped and the repeat merges,
    // giving {5, 7}; an empty array gives no set at all. An unknown service word refuses a
    // streaming track but only leaves a library track without a service.
    const std::vector<Case> cases{
        {"type 6", edited(lib, "type", "6"), false, {}},
        {"type as text", edited(lib, "type", "\"0\""), false, {}},
        {"type 3.5", edited(lib, "type", "3.5"), false, {}},
        {"no objectSourceIntId", edited(lib, "objectSourceIntId", ""), false, {}},
        {"objectSourceIntId 9 kept", edited(lib, "objectSourceIntId", "9"), true,
         [](const Track& t) { EXPECT_EQ(static_cast<int>(t.objectSource), 9); }},
        {"bitrate 320.5", edited(lib, "bitrate", "320.5"), false, {}},
        {"title missing", edited(lib, "title", ""), false, {}},
        {"title a number", edited(lib, "title", "5"), false, {}},
        {"totalTime an integer", edited(lib, "totalTime", "180"), true,
         [](const Track& t) { EXPECT_EQ(t.totalTime, 180.0); }},
        {"mqa 5", edited(lib, "mqa", "5"), true, [](const Track& t) { EXPECT_EQ(t.mqa, 0); }},
        {"mqa missing", edited(lib, "mqa", ""), true, [](const Track& t) { EXPECT_EQ(t.mqa, 0); }},
        {"locationType 9", edited(lib, "locationType", "9"), true,
         [](const Track& t) { EXPECT_EQ(t.locationType, 0); }},
        {"artists_ids mixed", edited(lib, "artists_ids", "[5, \"x\", 7, 5]"), true,
         [](const Track& t) { EXPECT_EQ(t.artists_ids, (IdSet{5, 7})); }},
        {"artists_ids empty", edited(lib, "artists_ids", "[]"), true,
         [](const Track& t) { EXPECT_FALSE(t.artists_ids); }},
        {"title with NUL", edited(lib, "title", "\"ab\\u0000cd\""), true,
         [](const Track& t) { EXPECT_EQ(t.title, "ab"); }},
        {"streaming without startFrame", edited(strm, "startFrame", ""), false, {}},
        {"streaming without service", edited(strm, "service", ""), false, {}},
        {"streaming service word of the remote form", edited(strm, "service", "\"hrastreaming\""), true,
         [](const Track& t) { EXPECT_EQ(t.service, Corvelane::Streaming::Service::HRA); }},
        {"streaming service capitalised word", edited(strm, "service", "\"hraStreaming\""), true,
         [](const Track& t) { EXPECT_EQ(t.service, Corvelane::Streaming::Service::HRA); }},
        {"streaming service unknown word", edited(strm, "service", "\"HRA\""), false, {}},
        {"streaming service unknown number", edited(strm, "service", "7"), false, {}},
        {"streaming hiRes not read", edited(strm, "hiRes", "false"), true,
         [](const Track& t) { EXPECT_TRUE(t.hiRes); }},
        {"library service unknown word", edited(lib, "service", "\"HRA\""), true,
         [](const Track& t) { EXPECT_FALSE(t.service); }},
        {"reference without track_id", edited(ref, "track_id", ""), false, {}},
        {"reference ignores title", edited(ref, "title", "\"Other\""), true,
         [](const Track& t) { EXPECT_EQ(t.title, "The Track"); }},
        {"radio keeps the default title key", rad, true,
         [](const Track& t) { EXPECT_EQ(t.sortBinaryTitle, "track the"); }},
        {"radio pointing at a local file", edited(rad, "locationRelPath", "\"file:///etc/passwd\""), false, {}},
        {"not an object", "[1, 2]", false, {}},
    };
    for (const Case& c : cases) {
        if (!c.reads) {
            // A refusal must be a std::runtime_error; an exception of an unrelated type is not
            // caught here and fails the test.
            try {
                trackFromJsonText(c.text);
                ADD_FAILURE() << c.name << " was read";
            } catch (const std::runtime_error& error) {
                // The message is the same whichever member was at fault, so the case name is what
                // tells a failing row apart.
                EXPECT_STREQ(error.what(), "Unable to construct from JSON object") << c.name;
            }
            continue;
        }
        Track t = trackFromJsonText(c.text);
        c.check(t);
    }
}

TEST(TrackJson, RemoteClientsNameLibraryTracksAndCannotPointAtFiles)
{
    // The parsed document dies when the lambda returns, so the checks on the result rely on the
    // Track owning its strings.
    auto remote = [](const std::string& text) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        return Track::fromRemoteJson(nullptr, document);
    };
    Track library = sampleTrack(TrackType::libraryTrack);
    Track fromClient = remote(trackJson(library));
    // The text sent was the full library form, yet the result is a reference: the reader changes
    // the type while the id and title still come through.
    EXPECT_EQ(fromClient.type, TrackType::libraryReference);
    EXPECT_EQ(fromClient.track_id, 42);
    EXPECT_EQ(fromClient.title, "The Track");

    Track file = sampleTrack(TrackType::fileTrack);
    // The same file text is accepted by the plain reader in the round-trip test; only the remote
    // entry point refuses it.
    EXPECT_THROW(remote(trackJson(file)), std::runtime_error);

    Track radio = sampleTrack(TrackType::radioTrack);
    radio.locationBookmark = std::string("bm");
    Track readRadio = remote(trackJson(radio));
    // The bookmark set above must not arrive, while the stream's web address must. A radio track
    // is thus accepted from a client, but without a bookmark.
    EXPECT_FALSE(readRadio.locationBookmark);
    EXPECT_EQ(readRadio.locationRelPath, "https://radio.example/stream");
}

// Looks members up by name, since their order is covered by the key lists. RapidJSON asserts when
// a looked-up member is absent, so a missing name shows up as an assertion and not as an ordinary
// failed expectation.
TEST(TrackJson, RemoteFormNamesTheServiceAndTheDisplayState)
{
    Track track = sampleTrack(TrackType::streamingTrack);
    track.service = Corvelane::Streaming::Service::HRA;
    track.hiRes = false;
    rapidjson::Document document;
    document.Parse(trackJson(track, false, true).c_str());
    EXPECT_STREQ(document["service"].GetString(), "hrastreaming");
    EXPECT_STREQ(document["objectSource"].GetString(), "streamingTemp");
    EXPECT_TRUE(document["favorite"].GetBool());
    // For this streaming track the flag follows the hiRes field set to false above, whereas the
    // file track below gets its value from the sample rate and bit depth.
    EXPECT_FALSE(document["hiRes"].GetBool());

    Track file = sampleTrack(TrackType::fileTrack);
    // Parsing again replaces the root value, so the next lookup sees the file track's members
    // only.
    document.Parse(trackJson(file, false, true).c_str());
    EXPECT_TRUE(document["hiRes"].GetBool());  // 96 kHz and 24 bits without a service
}

TEST(TrackJson, TheComposedShortFormIsTheMemberByMemberForm)
{
    // The saved queue writes its library tracks through writeReferenceJson, which composes
    // the text itself; it must stay byte for byte what the writer gives member by member.
    struct Case {
        ObjectSource source;
        std::int64_t id;
        double seconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The rows aim at number formatting: the sign of -0.0, the longest 64-bit ids, the smallest
    // positive double (5e-324), an exponent form, more digits than a double can hold, and a whole
    // number that must keep the same spelling in both forms. NaN and infinity have no JSON
    // spelling, so there the two paths must agree on what they do instead.
    const std::vector<Case> cases = {
        {ObjectSource::library, 1, 180.5},
        {ObjectSource::library, 0, 0.0},
        {ObjectSource::library, -7, -0.0},
        {static_cast<ObjectSource>(-2147483647 - 1), std::numeric_limits<std::int64_t>::min(), 0.1},
        {static_cast<ObjectSource>(2147483647), std::numeric_limits<std::int64_t>::max(), 1e300},
        {ObjectSource::library, 42, 5e-324},
        {ObjectSource::library, 42, 123456789.123456789},
        {ObjectSource::library, 42, 3.0},
        {ObjectSource::library, 42, nan},
        {ObjectSource::library, 42, -infinity},
    };
    for (const Case& c : cases) {
        // The track starts from the id alone, then takes the row's source and length, so the
        // member-by-member path sees the same inputs that the composing function gets as
        // arguments.
        Track track = Track::loadById(nullptr, c.id, false);
        track.objectSource = c.source;
        track.totalTime = c.seconds;
        // The body runs twice inside an array because the second element needs a comma before it.
        // Composed text that bypassed the writer's count of values would look right alone and go
        // wrong here.
        auto write = [](const std::function<void(JsonWriter&)>& body) {
            rapidjson::StringBuffer buffer;
            JsonWriter writer(buffer);
            writer.StartArray();
            body(writer);
            body(writer);
            writer.EndArray();
            // Taking the buffer's size keeps the comparison on every byte, even if a path were to
            // emit a zero byte.
            return std::string(buffer.GetString(), buffer.GetSize());
        };
        const std::string composed =
            write([&](JsonWriter& w) { Track::writeReferenceJson(w, c.source, c.id, c.seconds); });
        const std::string members = write([&](JsonWriter& w) { track.toJson(w, true, false); });
        EXPECT_EQ(composed, members) << c.id << " " << c.seconds;
    }
}

// A list writes a shared row as it stands only when the remote form would load nothing; the
// remote form of every other row is written from a copy. Without a library a load that does
// happen drops the cache it meant to fill, which shows here as a changed record.
TEST(TrackJson, RelationsAtHandMeanTheRemoteFormLeavesTheRecordAsItIs)
{
    Album album;
    album.albumId = 7;
    Artist composer;
    composer.artist_id = 3;
    struct Case {
        const char* name;
        std::function<void(Track&)> set;
        bool atHand;
    };
    // A relation is at hand when its id and its cache agree: both absent, or the cached record
    // carrying that id. Album 7 cached for album_id 8 does not count, nor does a cache without an
    // id. The streaming row passes with an unloaded album, in line with its key list, which has no
    // album_id.
    const std::vector<Case> cases = {
        {"no relations", [](Track&) {}, true},
        {"an album not yet loaded", [](Track& t) { t.album_id = 7; }, false},
        {"its album loaded", [&](Track& t) { t.album_id = 7; t.albumCache = album; }, true},
        {"another album loaded", [&](Track& t) { t.album_id = 8; t.albumCache = album; }, false},
        {"an album loaded for no album", [&](Track& t) { t.albumCache = album; }, false},
        {"a composer not yet loaded", [](Track& t) { t.composer_id = 3; }, false},
        {"its composer loaded", [&](Track& t) { t.composer_id = 3; t.composerCache = composer; }, true},
        {"a composer loaded for none", [&](Track& t) { t.composerCache = composer; }, false},
        {"artists not yet loaded", [](Track& t) { t.artists_ids = IdSet{4}; }, false},
        {"its artists loaded", [&](Track& t) { t.artists_ids = IdSet{3}; t.artistsCache = std::vector<Artist>{composer}; }, true},
        {"a streaming track", [](Track& t) { t.type = TrackType::streamingTrack; t.album_id = 7; }, true},
    };
    for (const auto& c : cases) {
        Track track;
        track.title = "T";
        c.set(track);
        EXPECT_EQ(track.remoteRelationsAtHand(), c.atHand) << c.name;
        // Rows that still need a load stop here, since writing them may change the record and the
        // comparison below would not apply.
        if (!c.atHand) continue;
        // The copy has to be taken before the write, as the write is what might alter the caches.
        const Track before = track;
        // The returned text is dropped on purpose; only the effect on the track matters.
        trackJson(track, false, true);
        // Only the presence of each cache is compared, which is enough to notice one being dropped
        // or filled but not a change in its contents.
        EXPECT_EQ(track.albumCache.has_value(), before.albumCache.has_value()) << c.name;
        EXPECT_EQ(track.composerCache.has_value(), before.composerCache.has_value()) << c.name;
        EXPECT_EQ(track.artistsCache.has_value(), before.artistsCache.has_value()) << c.name;
    }
}

}  // namespace TestFile_library_tracks_TrackJsonTest
