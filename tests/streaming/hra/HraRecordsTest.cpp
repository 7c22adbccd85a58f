// SPDX-License-Identifier: GPL-3.0-or-later
// The HRA record readers on the edge cases of the service's track, album and playlist objects.

#include "streaming/hra/HraRecords.h"

#include "library/artists/Artist.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <stdexcept>

namespace TestFile_streaming_hra_HraRecordsTest {

using namespace Corvelane;
using Streaming::hraAlbumFromJson;
using Streaming::hraPlaylistFromJson;
using Streaming::hraTrackFromJson;

// A parse error is recorded with EXPECT rather than ASSERT, because ASSERT returns without a value
// and cannot be used in a function that returns one. The test therefore goes on after bad JSON,
// and the failure message carries the text. RapidJSON copies strings into the document here, so
// the result outlives the text it was read from.
rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// The members are appended behind the title, so they must bring their own leading comma:
// `,"playtime":245` gives `{"playlistAdd":"p1","title":"T","playtime":245}`, and an empty string
// gives the bare object. The document is destroyed on return, so the checks see the record after
// its JSON is gone.
Data::Track track(const std::string& members)
{
    const auto document = parse(R"({"playlistAdd":"p1","title":"T")" + members + "}");
    return hraTrackFromJson(document);
}

// Works like track(), leading comma included, with an id and title that the reader accepts. A row
// that needs another id or title has to parse its own object, since these two are fixed.
Data::Album album(const std::string& members)
{
    const auto document = parse(R"({"id":"a1","title":"A")" + members + "}");
    return hraAlbumFromJson(document);
}

// Unix seconds at midnight UTC, so each value is a whole number of days: 1426809600 / 86400 =
// 16514 days after 1970-01-01. A reader that used local time would miss them by the zone's offset.
constexpr std::int64_t kMarch20th2015 = 1426809600;
constexpr std::int64_t kJuly14th2015 = 1436832000;
constexpr std::int64_t kJuly1st2015 = 1435708800;
constexpr std::int64_t kJanuary1st2015 = 1420070400;

TEST(HraRecordsTest, TrackObjectsWithoutTheirIdOrTitleAreRefused)
{
    // An id of the wrong type, a missing title, and two roots that are not objects. The last two
    // matter because RapidJSON's member lookup requires an object, so the reader has to check the
    // root's type first.
    for (const std::string text : {R"({"playlistAdd":5,"title":"T"})", R"({"playlistAdd":"p"})", "[1,2]", R"("text")"}) {
        SCOPED_TRACE(text);
        const auto document = parse(text);
        // Written out instead of EXPECT_THROW because the message is compared as well as the type.
        // An exception of another type is not caught here and fails the test through the
        // framework.
        try {
            hraTrackFromJson(document);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error");
        }
    }
}

TEST(HraRecordsTest, APlaylistsDurationIsTheFirstOfItsThreeSpellingsThatHoldsANumber)
{
    struct Case {
        const char* why;
        // Unlike the members given to track() and album(), these have no leading comma, since the
        // text they are joined to already ends in one. An empty string would leave a trailing
        // comma and fail to parse.
        std::string members;
        double seconds;
    };
    // The order of preference is playlime, playtime, duration, and a value that is not a JSON
    // number counts as absent. In the third row "1800" is text, so although it is all digits the
    // 60 of duration is taken. Position in the object does not decide.
    const std::vector<Case> cases = {
        {"the first spelling before the second", R"("playlime":1800,"playtime":900)", 1800},
        {"the second alone", R"("playtime":900)", 900},
        {"the first as a text leaves it to the one given", R"("playlime":"1800","duration":60)", 60},
        {"a text and a null pass to the third", R"("playlime":"long","playtime":null,"duration":60)", 60},
        {"the second before the third", R"("playtime":900,"duration":60)", 900},
        {"none readable: nothing", R"("playlime":"x")", 0},
    };
    for (const Case& c : cases) {
        const auto document = parse(R"({"id":"p1","title":"P",)" + c.members + "}");
        EXPECT_EQ(hraPlaylistFromJson(document).totalDuration, c.seconds) << c.why;
    }
}

TEST(HraRecordsTest, TheTrackFieldTable)
{
    // The raw literal keeps the backslashes, so the JSON parser is what turns them into a carriage
    // return and a line feed. Both are dropped with no space in their place, which joins the two
    // words.
    const auto broken = parse(R"({"playlistAdd":"p","title":"Two\r\nWords"})");
    EXPECT_EQ(hraTrackFromJson(broken).title, "TwoWords");
    struct Case {
        const char* name;
        std::string members;
        std::function<void(const Data::Track&)> check;
    };
    // Format is in kHz, as number or text: "176.4" and "1764" both give 176400, "4410" matches by
    // its prefix, and 1e300 must end as 0 instead of overflowing the integer. A decimal comma is
    // accepted in playtime. A release date needs more than the year, yet a zero month and day
    // count as January 1st.
    const std::vector<Case> cases = {
        {"bare object", "",
         [](const Data::Track& t) {
             EXPECT_EQ(t.locationDevOrStreamingId, "p1");
             EXPECT_EQ(t.service, Streaming::Service::HRA);
             EXPECT_EQ(t.totalTime, 0.0);
             // Without a format the rate and depth stay 0, while the channel count and the two
             // flags below are set regardless.
             EXPECT_EQ(t.sampleRate, 0);
             EXPECT_EQ(t.bitdepth, 0);
             EXPECT_EQ(t.audioChannels, 2);
             EXPECT_TRUE(t.hiRes);
             EXPECT_TRUE(t.isPlayable);
             EXPECT_FALSE(t.albumCache.has_value());
         }},
        {"playtime number", R"(,"playtime":245)", [](const Data::Track& t) { EXPECT_EQ(t.totalTime, 245.0); }},
        {"playtime with a comma", R"(,"playtime":"245,5")", [](const Data::Track& t) { EXPECT_EQ(t.totalTime, 245.5); }},
        {"playtime not a number", R"(,"playtime":"long")", [](const Data::Track& t) { EXPECT_EQ(t.totalTime, 0.0); }},
        {"format 44.1", R"(,"format":44.1)",
         [](const Data::Track& t) {
             EXPECT_EQ(t.sampleRate, 44100);
             EXPECT_EQ(t.bitdepth, 24);
         }},
        {"format text 96", R"(,"format":"96")", [](const Data::Track& t) { EXPECT_EQ(t.sampleRate, 96000); }},
        {"format text 1764", R"(,"format":"1764")", [](const Data::Track& t) { EXPECT_EQ(t.sampleRate, 176400); }},
        {"format text 176.4", R"(,"format":"176.4")", [](const Data::Track& t) { EXPECT_EQ(t.sampleRate, 176400); }},
        {"format text 4410 by prefix", R"(,"format":"4410")", [](const Data::Track& t) { EXPECT_EQ(t.sampleRate, 44100); }},
        {"format boolean", R"(,"format":true)",
         [](const Data::Track& t) {
             // A boolean is neither number nor text, so no rate is found, and the depth of 24 seen
             // with a readable format is not set either.
             EXPECT_EQ(t.sampleRate, 0);
             EXPECT_EQ(t.bitdepth, 0);
         }},
        {"format beyond any rate", R"(,"format":1e300)", [](const Data::Track& t) { EXPECT_EQ(t.sampleRate, 0); }},
        {"release date", R"(,"releaseDate":"2015-03-20")",
         [](const Data::Track& t) { EXPECT_EQ(t.releaseDate, kMarch20th2015); }},
        {"year alone", R"(,"releaseDate":"2015")", [](const Data::Track& t) { EXPECT_FALSE(t.releaseDate); }},
        {"placeholder date", R"(,"releaseDate":"0000-00-00")", [](const Data::Track& t) { EXPECT_FALSE(t.releaseDate); }},
        {"zero month and day", R"(,"releaseDate":"2015-00-00")",
         [](const Data::Track& t) { EXPECT_EQ(t.releaseDate, kJanuary1st2015); }},
        {"album with a cover", R"(,"album":"Rec\nord","albumId":"9","cover":"img.example/c.jpg")",
         [](const Data::Track& t) {
             // ASSERT leaves only this lambda, which protects the dereferences below while the
             // loop still runs the remaining rows.
             ASSERT_TRUE(t.albumCache.has_value());
             EXPECT_EQ(t.albumCache->title, "Record");
             EXPECT_EQ(t.albumCache->parentDeviceOrStreamingId, "9");
             EXPECT_EQ(t.albumCache->strmLargeImage, "https://img.example/c.jpg");
             EXPECT_EQ(t.albumCache->strmThumbnail, "https://img.example/c.jpg");
         }},
        {"cover with http kept", R"(,"album":"R","albumId":"9","cover":"http://img.example/c.jpg")",
         [](const Data::Track& t) {
             ASSERT_TRUE(t.albumCache.has_value());
             // An existing http scheme stays as it is: neither doubled nor changed to https.
             EXPECT_EQ(t.albumCache->strmSmallImage, "http://img.example/c.jpg");
         }},
        {"numeric album id", R"(,"album":"R","albumId":9,"cover":"c")",
         [](const Data::Track& t) { EXPECT_FALSE(t.albumCache.has_value()); }},
        {"numeric composer id", R"(,"composerId":3,"composer":"Bach")",
         [](const Data::Track& t) { EXPECT_FALSE(t.composerCache.has_value()); }},
        {"composer", R"(,"composerId":"3","composer":"Bach")",
         [](const Data::Track& t) {
             ASSERT_TRUE(t.composerCache.has_value());
             EXPECT_EQ(t.composerCache->name, "Bach");
             // The "3" of composerId does not arrive in this field; the expected value is 1.
             EXPECT_EQ(t.composerCache->streamingId, 1);
             EXPECT_TRUE(t.composerCache->isComposer);
         }},
        {"performer", R"(,"artistId":"4","artist":"Quartet")",
         [](const Data::Track& t) {
             ASSERT_TRUE(t.artistsCache.has_value());
             ASSERT_EQ(t.artistsCache->size(), 1u);
             EXPECT_EQ((*t.artistsCache)[0].name, "Quartet");
             EXPECT_TRUE((*t.artistsCache)[0].isPerformer);
         }},
        {"volume number", R"(,"volumeNumber":2,"trackNumber":7)",
         [](const Data::Track& t) {
             EXPECT_EQ(t.discNumber, 2);
             EXPECT_EQ(t.trackNumber, 7);
         }},
        {"volume number as text or fraction", R"(,"volumeNumber":"2","trackNumber":2.5)",
         [](const Data::Track& t) {
             // Only whole JSON numbers count: the text "2" is not converted and 2.5 is not
             // rounded.
             EXPECT_FALSE(t.discNumber);
             EXPECT_FALSE(t.trackNumber);
         }},
    };
    for (const auto& c : cases) {
        // The checks sit in shared lambdas, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        c.check(track(c.members));
    }
}

TEST(HraRecordsTest, TheAlbumFieldTable)
{
    struct Case {
        const char* name;
        std::string members;
        std::function<void(const Data::Album&)> check;
    };
    // Builds the tracks member from three complete objects, with the leading comma that album()
    // needs.
    const auto tracks = [](const std::string& a, const std::string& b, const std::string& c) {
        return R"(,"tracks":[)" + a + "," + b + "," + c + "]";
    };
    // A date needs at least year and month: "2015-07" becomes the first of July, while the six
    // bytes of "15-7-1" are refused. "unknown" has the same seven bytes as "2015-07", so length
    // alone is not enough.
    const std::vector<Case> cases = {
        {"bare object", "",
         [](const Data::Album& a) {
             EXPECT_EQ(a.parentDeviceOrStreamingId, "a1");
             EXPECT_EQ(a.sortTitle, "A");
             // An album without tracks reports 44100 and 24, whereas a bare track reports 0 for
             // both.
             EXPECT_EQ(a.sampleRate, 44100u);
             EXPECT_EQ(a.bitdepth, 24u);
             EXPECT_TRUE(a.isHiResStreamable);
             EXPECT_EQ(a.totalTracks, 0);
             EXPECT_EQ(a.totalDuration, 0.0);
             EXPECT_TRUE(a.streamingTracks.empty());
         }},
        {"release date", R"(,"releaseDate":"2015-07-14")",
         [](const Data::Album& a) { EXPECT_EQ(a.releaseDate, kJuly14th2015); }},
        {"year and month only", R"(,"releaseDate":"2015-07")",
         [](const Data::Album& a) { EXPECT_EQ(a.releaseDate, kJuly1st2015); }},
        {"six bytes", R"(,"releaseDate":"15-7-1")", [](const Data::Album& a) { EXPECT_FALSE(a.releaseDate); }},
        {"seven letters", R"(,"releaseDate":"unknown")", [](const Data::Album& a) { EXPECT_FALSE(a.releaseDate); }},
        {"placeholder date", R"(,"releaseDate":"0000-00-00")", [](const Data::Album& a) { EXPECT_FALSE(a.releaseDate); }},
        {"cover text", R"(,"cover":"img.example/c.jpg")",
         [](const Data::Album& a) {
             EXPECT_EQ(a.strmThumbnail, "https://img.example/c.jpg");
             EXPECT_EQ(a.strmSmallImage, "https://img.example/c.jpg");
             EXPECT_EQ(a.strmLargeImage, "https://img.example/c.jpg");
         }},
        {"cover master only", R"(,"cover":{"master":{"file_url":"m"}})",
         [](const Data::Album& a) {
             EXPECT_EQ(a.strmThumbnail, "https://m");
             EXPECT_EQ(a.strmSmallImage, "https://m");
             EXPECT_EQ(a.strmLargeImage, "https://m");
         }},
        {"cover master and preview", R"(,"cover":{"master":{"file_url":"m"},"preview":{"file_url":"p"}})",
         [](const Data::Album& a) {
             EXPECT_EQ(a.strmLargeImage, "https://m");
             // The preview fills both smaller sizes, and the master then serves only the large
             // one.
             EXPECT_EQ(a.strmSmallImage, "https://p");
             EXPECT_EQ(a.strmThumbnail, "https://p");
         }},
        {"cover master and thumbnail", R"(,"cover":{"master":{"file_url":"m"},"thumbnail":{"file_url":"t"}})",
         [](const Data::Album& a) {
             EXPECT_EQ(a.strmLargeImage, "https://m");
             EXPECT_EQ(a.strmThumbnail, "https://t");
             // With a thumbnail but no preview the small image stays empty; it does not fall back
             // to the master as it does when the master stands alone.
             EXPECT_EQ(a.strmSmallImage, "");
         }},
        {"booklet path", R"(,"booklet":"files.example/b.pdf")",
         [](const Data::Album& a) { EXPECT_EQ(a.leafletBookmark, "https://files.example/b.pdf"); }},
        {"booklet with its scheme", R"(,"booklet":"https://files.example/b.pdf")",
         [](const Data::Album& a) { EXPECT_EQ(a.leafletBookmark, "https://files.example/b.pdf"); }},
        {"booklet address", R"(,"bookletURL":"https://files.example/u.pdf")",
         [](const Data::Album& a) { EXPECT_EQ(a.leafletBookmark, "https://files.example/u.pdf"); }},
        // Both given: the booklet's own path wins over the address, wherever it stands.
        {"booklet before its address", R"(,"bookletURL":"https://files.example/u.pdf","booklet":"files.example/b.pdf")",
         [](const Data::Album& a) { EXPECT_EQ(a.leafletBookmark, "https://files.example/b.pdf"); }},
        {"composer without its id", R"(,"composer":"Bach")",
         [](const Data::Album& a) { EXPECT_FALSE(a.composerCache.has_value()); }},
        {"tracks, one refused", tracks(R"({"playlistAdd":"1","title":"a","format":96})", R"({"title":"b"})",
                                       R"({"playlistAdd":"3","title":"c","format":192})"),
         [](const Data::Album& a) {
             // The middle object has no playlistAdd, which makes hraTrackFromJson throw when
             // called directly. Inside an album that costs only the one track: the others are kept
             // in order.
             ASSERT_EQ(a.streamingTracks.size(), 2u);
             EXPECT_EQ(a.streamingTracks[0].locationDevOrStreamingId, "1");
             EXPECT_EQ(a.streamingTracks[1].locationDevOrStreamingId, "3");
             // The album takes its rate from its tracks: 96 and 192 kHz are read, and 192000
             // replaces the 44100 of an album without tracks.
             EXPECT_EQ(a.sampleRate, 192000u);
         }},
        {"volumes as a float", R"(,"numberOfVolumes":2.0,"playtime":3600.5,"trackCount":12)",
         [](const Data::Album& a) {
             // RapidJSON stores 2.0 as a double, not an integer, so the volume count stays 0. The
             // duration does accept a fraction.
             EXPECT_EQ(a.discsCount, 0);
             EXPECT_EQ(a.totalDuration, 3600.5);
             EXPECT_EQ(a.totalTracks, 12);
         }},
        {"labels, upc, caption", R"(,"labelId":"L1","label":"Label","upc":"0123","caption":"About","genre":"Jazz")",
         [](const Data::Album& a) {
             EXPECT_EQ(a.labelId, "L1");
             EXPECT_EQ(a.labelName, "Label");
             // Kept as text, so the leading zero survives.
             EXPECT_EQ(a.upc, "0123");
             EXPECT_EQ(a.abstract, "About");
             EXPECT_EQ(a.genre, "Jazz");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(album(c.members));
    }
    const auto broken = parse(R"({"id":"1","title":"Two\r\nWords"})");
    const auto joined = hraAlbumFromJson(broken);
    EXPECT_EQ(joined.title, "TwoWords");
    // The sort title has its line breaks removed too, not just the displayed one.
    EXPECT_EQ(joined.sortTitle, "TwoWords");
    // An album id may be an integer and is stored as its decimal text, while a track's numeric
    // playlistAdd is refused.
    const auto numeric = parse(R"({"id":123456,"title":"One"})");
    EXPECT_EQ(hraAlbumFromJson(numeric).parentDeviceOrStreamingId, "123456");
    // A title that is not text, a missing id, and a fractional id: accepting numeric ids stops at
    // whole numbers.
    for (const std::string text : {R"({"id":"1","title":5})", R"({"title":"x"})", R"({"id":1.5,"title":"x"})"}) {
        SCOPED_TRACE(text);
        const auto document = parse(text);
        EXPECT_THROW(hraAlbumFromJson(document), std::runtime_error);
    }
}

}  // namespace TestFile_streaming_hra_HraRecordsTest
