// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of TIDAL's track, album and artist objects, on small hand-made objects.

#include "streaming/tidal/TidalRecords.h"

#include "streaming/client/ReplyJson.h"
#include "streaming/tidal/TidalIds.h"
#include "streaming/tidal/TidalLinks.h"
#include "streaming/utilities/StreamingUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

namespace TestFile_streaming_tidal_TidalRecordsTest {

using namespace Corvelane;
using Streaming::ReplyDocument;

namespace {

// Reads `json` with `read`; the error text when it throws.
template <typename Record>
std::pair<std::optional<Record>, std::string> readWith(const std::string& json,
                                                       const std::function<Record(const Data::JsonValue&)>& read)
{
    // The document reads the string's bytes, and the record is returned by value, so nothing the
    // caller receives depends on the document.
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    // Keeps input that is no object apart from a reader's own error, which arrives as the
    // exception's text.
    if (!document.object()) return {std::nullopt, "not an object"};
    try {
        return {read(*document.object()), ""};
    } catch (const std::runtime_error& error) {
        return {std::nullopt, error.what()};
    }
}

// The record type is named explicitly, because it cannot be deduced from a lambda passed as
// std::function.
std::pair<std::optional<Data::Track>, std::string> track(const std::string& json)
{
    return readWith<Data::Track>(json, [](const Data::JsonValue& v) { return Streaming::tidalTrackFromJson(v); });
}

// The flag decides whether an album that exists only in an immersive format is refused.
std::pair<std::optional<Data::Album>, std::string> album(const std::string& json, bool rejectImmersive)
{
    return readWith<Data::Album>(
        json, [rejectImmersive](const Data::JsonValue& v) { return Streaming::tidalAlbumFromJson(v, rejectImmersive); });
}

// Dates are read as UTC whatever the machine's zone.
class TidalRecordsTest : public ::testing::Test {
protected:
    // Moves the process to a zone away from UTC, so a date read as local time would miss its
    // expected value by hours. Both the zone and the image host are global to the process, which
    // is why TearDown undoes them.
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (zone) savedZone = zone;
        setenv("TZ", "America/New_York", 1);
        // Makes the C library take up the changed variable.
        tzset();
        Streaming::setTidalImageHost("https://images.example.org");
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again rather than set to an empty text.
        if (savedZone)
            setenv("TZ", savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        Streaming::setTidalImageHost("");
    }
    // Empty when TZ was not set, which differs from TZ set to an empty value.
    std::optional<std::string> savedZone;
};

}  // namespace

// Each case reads one small object and checks only the members it is about. The objects that must
// be refused as a whole follow after the table.
TEST_F(TidalRecordsTest, TrackMembersFollowTheirRules)
{
    struct Case {
        const char* what;
        std::string json;
        std::function<void(const Data::Track&)> check;
    };
    const std::vector<Case> cases = {
        {"line breaks go, the version joins the title only",
         R"({"id":1,"title":"Intro\r\n","version":"Live"})",
         [](const Data::Track& t) {
             // The line break is removed before the version is appended; otherwise it would stand
             // in the middle of the title.
             EXPECT_EQ(t.title, "Intro (Live)");
             EXPECT_EQ(t.sortTitle, "Intro");
         }},
        {"an empty version", R"({"id":1,"title":"A","version":""})",
         [](const Data::Track& t) { EXPECT_EQ(t.title, "A ()"); }},
        {"no streamReady is not playable", R"({"id":1,"title":"A"})",
         [](const Data::Track& t) { EXPECT_FALSE(t.isPlayable); }},
        {"streamReady false", R"({"id":1,"title":"A","streamReady":false})",
         [](const Data::Track& t) { EXPECT_FALSE(t.isPlayable); }},
        {"streamReady true", R"({"id":1,"title":"A","streamReady":true})",
         [](const Data::Track& t) { EXPECT_TRUE(t.isPlayable); }},
        {"HIRES_LOSSLESS first", R"({"id":1,"title":"A","mediaMetadata":{"tags":["HIRES_LOSSLESS","MQA"]}})",
         [](const Data::Track& t) {
             // The first known tag decides: HIRES_LOSSLESS ahead of MQA gives 24 bits and no MQA
             // mark.
             EXPECT_EQ(t.bitdepth, 24);
             EXPECT_EQ(t.mqa, 0);
             EXPECT_TRUE(t.hiRes);
         }},
        {"MQA first", R"({"id":1,"title":"A","mediaMetadata":{"tags":[7,"MQA","HIRES_LOSSLESS"]}})",
         [](const Data::Track& t) {
             // The 7 is skipped because it is no text, so MQA is the first known tag and gives 16
             // bits with the MQA mark. The track still counts as high resolution.
             EXPECT_EQ(t.bitdepth, 16);
             EXPECT_EQ(t.mqa, 1);
             EXPECT_TRUE(t.hiRes);
         }},
        {"no tags is CD quality", R"({"id":1,"title":"A"})",
         [](const Data::Track& t) {
             // These are the defaults when the object has no mediaMetadata at all.
             EXPECT_EQ(t.sampleRate, 44100);
             EXPECT_EQ(t.bitdepth, 16);
             EXPECT_FALSE(t.hiRes);
         }},
        {"dateAdded is midnight UTC", R"({"id":1,"title":"A","dateAdded":"2021-03-04T10:20:30.000+0000"})",
         [](const Data::Track& t) { EXPECT_EQ(t.addedDate, 1614816000); }},
        {"a four-character date is ignored", R"({"id":1,"title":"A","dateAdded":"2021"})",
         [](const Data::Track& t) { EXPECT_NE(t.addedDate, 1609459200); }},  // not 1 January 2021
        {"a month without a day is its first", R"({"id":1,"title":"A","dateAdded":"2021-03"})",
         [](const Data::Track& t) { EXPECT_EQ(t.addedDate, 1614556800); }},
        {"artists skip non-objects", R"({"id":1,"title":"A","artists":[5,"x",{"id":9,"name":"N"},{"id":"8","name":"M"}]})",
         [](const Data::Track& t) {
             ASSERT_TRUE(t.artistsCache);
             // Of four elements one is left: two are no objects, and the last has its id as text.
             // The size is asserted because the element is read next.
             ASSERT_EQ(t.artistsCache->size(), 1u);
             EXPECT_EQ((*t.artistsCache)[0].streamingId, 9);
             EXPECT_EQ((*t.artistsCache)[0].name, "N");
         }},
        {"numbers", R"({"id":1,"title":"A","duration":201,"volumeNumber":2,"trackNumber":7,"replayGain":-7.5,"peak":0.99})",
         [](const Data::Track& t) {
             EXPECT_EQ(t.totalTime, 201.0);
             EXPECT_EQ(t.discNumber, 2);
             EXPECT_EQ(t.trackNumber, 7);
             EXPECT_EQ(t.replayGain, -7.5);
             EXPECT_EQ(t.replayGainPeak, 0.99);
         }},
        {"an album without a title is left out", R"({"id":1,"title":"A","album":{"id":5}})",
         [](const Data::Track& t) {
             // The album is dropped as a whole, and a track without an album gets no release date.
             EXPECT_FALSE(t.albumCache);
             EXPECT_FALSE(t.releaseDate);
         }},
        {"the album's date comes along", R"({"id":1,"title":"A","album":{"id":5,"title":"B","releaseDate":"2001-02-03"}})",
         [](const Data::Track& t) {
             ASSERT_TRUE(t.albumCache);
             // The date is given only in the album object and is copied to the track. It is 11356
             // days of 86400 seconds, exactly midnight UTC; midnight in New York would be 18000
             // seconds later.
             EXPECT_EQ(t.releaseDate, 981158400);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [read, error] = track(c.json);
        // Prints the reader's error, and stops before an empty result is dereferenced.
        ASSERT_TRUE(read) << error;
        c.check(*read);
    }
    // A track needs an integer id and a text title. An id given as text, a fraction such as 1.5,
    // or a number as title makes the whole read fail instead of being converted.
    for (const char* bad : {R"({"id":"1","title":"A"})", R"({"id":1})", R"({"title":"A"})",
                                  R"({"id":1.5,"title":"A"})", R"({"id":1,"title":5})"})
        EXPECT_EQ(track(bad).second, "json error") << bad;
}

TEST_F(TidalRecordsTest, AlbumMembersAndTheImmersiveCheck)
{
    // Unlike a track, an album may have a text id such as a7. The immersive check is on here and
    // lets an album tagged MQA pass.
    const auto [read, error] =
        album(R"({"id":"a7","title":"B\n","type":"EP","numberOfVolumes":2,"numberOfTracks":11,"duration":3000,
                 "releaseDate":"2001-02-03","cover":"a1b2-c3-d4","copyright":"Label","bookletURL":"https://b/x.pdf",
                 "artists":[{"id":3,"name":"C"}],"mediaMetadata":{"tags":["MQA"]}})",
              true);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->title, "B");
    // The type EP is stored as 1.
    EXPECT_EQ(read->musicalFormat, 1);
    EXPECT_EQ(read->discsCount, 2);
    EXPECT_EQ(read->totalTracks, 11);
    EXPECT_EQ(read->totalDuration, 3000.0);
    EXPECT_EQ(read->releaseDate, 981158400);
    EXPECT_EQ(read->strmImageId, "a1b2-c3-d4");
    // The dashes of the cover id become slashes in the path, and the three picture fields differ
    // only in size: 80, 320 and 1280.
    EXPECT_EQ(read->strmThumbnail, "https://images.example.org/images/a1b2/c3/d4/80x80.jpg");
    EXPECT_EQ(read->strmSmallImage, "https://images.example.org/images/a1b2/c3/d4/320x320.jpg");
    EXPECT_EQ(read->strmLargeImage, "https://images.example.org/images/a1b2/c3/d4/1280x1280.jpg");
    EXPECT_EQ(read->labelName, "Label");
    EXPECT_EQ(read->leafletBookmark, "https://b/x.pdf");
    EXPECT_EQ(read->mqa, 1);
    EXPECT_TRUE(read->isHiResStreamable);

    struct Case {
        const char* tags;
        bool check;
        std::string error;
    };
    // An album is refused only when the check is on and an immersive tag stands alone. LOSSLESS
    // beside DOLBY_ATMOS is enough to keep it, and with the check off the same lone tag passes.
    for (const Case& c : {Case{R"(["DOLBY_ATMOS"])", true, "wrongFormat"}, Case{R"(["SONY_360RA"])", true, "wrongFormat"},
                         Case{R"(["DOLBY_ATMOS","LOSSLESS"])", true, ""}, Case{R"(["DOLBY_ATMOS"])", false, ""}}) {
        SCOPED_TRACE(std::string(c.tags) + (c.check ? " checked" : ""));
        const auto result = album(std::string(R"({"id":1,"title":"x","mediaMetadata":{"tags":)") + c.tags + "}}", c.check);
        EXPECT_EQ(result.second, c.error);
    }
    // A missing title is an error for albums too.
    EXPECT_EQ(album(R"({"id":1})", false).second, "json error");
    // An id may be a number or text, but not a boolean.
    EXPECT_EQ(album(R"({"id":true,"title":"x"})", false).second, "json error");
}

TEST_F(TidalRecordsTest, StandaloneArtistsCarryTheirPictures)
{
    const auto [read, error] = readWith<Data::Artist>(R"({"id":42,"name":"N","picture":"p1-p2"})",
                                                     [](const Data::JsonValue& v) {
                                                         return Streaming::tidalArtistFromJson(v);
                                                     });
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->streamingId, 42);
    EXPECT_EQ(read->service, Streaming::Service::TIDAL);
    EXPECT_TRUE(read->isPerformer);
    // Artist pictures use sizes of their own, 160 and 750, rather than those of album covers.
    EXPECT_EQ(read->strmThumbnail, "https://images.example.org/images/p1/p2/160x160.jpg");
    EXPECT_EQ(read->strmLargeImage, "https://images.example.org/images/p1/p2/750x750.jpg");
    // Artist ids follow the track rule: 42 written as text is refused.
    const auto bad = readWith<Data::Artist>(R"({"id":"42","name":"N"})", [](const Data::JsonValue& v) {
        return Streaming::tidalArtistFromJson(v);
    });
    EXPECT_EQ(bad.second, "json error");
}

TEST(TidalIdsTest, OnlyPlainIdsAndPathsGoIntoRequests)
{
    struct Case {
        const char* text;
        bool numeric;
        bool path;
    };
    // The empty text is neither. A path may have several parts, but no empty part, no trailing
    // slash and no dots. The last number has only digits yet exceeds the signed 64-bit maximum of
    // 9223372036854775807, so it is not numeric, though still a valid path.
    for (const Case& c : {Case{"123", true, true}, Case{"", false, false}, Case{"12a", false, true},
                         Case{"1?x=2", false, false}, Case{"genres/rock", false, true}, Case{"a//b", false, false},
                         Case{"../x", false, false}, Case{"a/", false, false}, Case{"new_and-hot", false, true},
                         Case{"12345678901234567890", false, true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Streaming::isNumericId(c.text), c.numeric);
        EXPECT_EQ(Streaming::isCategoryPath(c.text), c.path);
    }
}

// Compares whole texts, since anything that is not turned into a link must come through unchanged.
TEST(TidalLinksTest, LinkMarkupBecomesAnchorsOnlyForKnownKindsAndPlainValues)
{
    struct Case {
        const char* input;
        const char* output;
    };
    // The label appears twice in each link, percent-encoded in the address and HTML-escaped as the
    // visible text. A link with no closer stays as it is, but the malformed opener without a value
    // also keeps the good link after it from being converted. Tag names are matched with their
    // case. In the last case the first pass ends at the first closer, and the second pass then
    // finds the inner opener in the visible label; the copy in the address no longer matches, as
    // its bracket has become %5B.
    const std::vector<Case> cases = {
        {R"(Hear [wimpLink artistId="123"]The Quartet[/wimpLink] live.)",
         "Hear <a href='artistId://tidal/123/The%20Quartet'>The Quartet</a> live."},
        {R"([wimpLink albumId="7"]A[/wimpLink] and [wimpLink trackId="8"]B[/wimpLink])",
         "<a href='albumId://tidal/7/A'>A</a> and <a href='trackId://tidal/8/B'>B</a>"},
        {R"([wimpLink artistId="1"]A[/wimpLink] [wimpLink albumId="7"]X (no closer after it))",
         R"(<a href='artistId://tidal/1/A'>A</a> [wimpLink albumId="7"]X (no closer after it))"},
        {R"([wimpLink albumId]X[/wimpLink] [wimpLink artistId="1"]A[/wimpLink])",
         R"([wimpLink albumId]X[/wimpLink] [wimpLink artistId="1"]A[/wimpLink])"},
        {R"([wimpLink =]X[/wimpLink])", R"([wimpLink =]X[/wimpLink])"},
        {R"([WimpLink artistId="1"]A[/WimpLink])", R"([WimpLink artistId="1"]A[/WimpLink])"},
        {"short", "short"},
        // What the service sends never becomes a scheme, an attribute or markup of its own.
        {R"x([wimpLink javascript="alert(1)"]x[/wimpLink])x", R"x([wimpLink javascript="alert(1)"]x[/wimpLink])x"},
        {R"([wimpLink artistId="1' onclick='x"]A[/wimpLink])", R"([wimpLink artistId="1' onclick='x"]A[/wimpLink])"},
        {R"([wimpLink artistId="1"]<b>A</b> & 'B'[/wimpLink])",
         "<a href='artistId://tidal/1/%3Cb%3EA%3C%2Fb%3E%20%26%20%27B%27'>&lt;b&gt;A&lt;/b&gt; &amp; &#39;B&#39;</a>"},
        {R"([wimpLink playlistId="a1-b2"]P[/wimpLink])", "<a href='playlistId://tidal/a1-b2/P'>P</a>"},
        // After each link the search starts over from the beginning, so an opener inside a
        // link's label is found too.
        {R"([wimpLink artistId="1"]A [wimpLink albumId=|7|]B[/wimpLink] C[/wimpLink])",
         "<a href='artistId://tidal/1/A%20%5BwimpLink%20albumId%3D%7C7%7C%5DB'>A "
         "<a href='albumId://tidal/7/B%3C%2Fa%3E%20C'>B&lt;/a&gt; C</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Streaming::tidalLinksToHtml(c.input), c.output) << c.input;
}

}  // namespace TestFile_streaming_tidal_TidalRecordsTest
