// SPDX-License-Identifier: GPL-3.0-or-later
// The identification requests as the metadata service sees them, and the candidates read from
// its replies, hostile ones included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/metadata/MetadataReplies.h"

namespace TestFile_library_metadata_MetadataRepliesTest {

using namespace Corvelane::Online;

namespace {

// Midnight UTC in seconds since 1970. The three values fit together: 1 July is 181 days after 1
// January, or 15638400 seconds, and 15 July is another 14 days, or 1209600 seconds.
constexpr std::int64_t Jan1st1999 = 915148800;
constexpr std::int64_t Jul1st1999 = 930787200;
constexpr std::int64_t Jul15th1999 = 931996800;

}  // namespace

TEST(MetadataRequestsTest, AddressesAndBodyAreEncoded)
{
    // The slash and the question mark have to be encoded, or the id would split into two path
    // segments and start a query string.
    EXPECT_EQ(recordingLookupUrl("https://meta.test", "ab c/d?e"), "https://meta.test/api/metadata/recording/ab%20c%2Fd%3Fe");
    EXPECT_EQ(fingerprintLookupUrl("https://meta.test"), "https://meta.test/api/acoustid/lookup");
    // Whole seconds, the fraction dropped; the fingerprint's "+", "/" and "=" encoded.
    EXPECT_EQ(fingerprintLookupBody("AQ+A/b=", 59999), "duration=59&fingerprint=AQ%2BA%2Fb%3D");
    // The duration is given in milliseconds. Anything under a second is still sent, as 0, and the
    // parameter is not left out.
    EXPECT_EQ(fingerprintLookupBody("AQADtA", 999), "duration=0&fingerprint=AQADtA");
}

TEST(MetadataRepliesTest, ReleaseDatesReadAsFarAsTheyGo)
{
    struct Case {
        const char* text;
        std::int64_t epoch;
    };
    // A missing month or day counts as the first one, so "1999" gives the same second as 1
    // January. Text that does not begin with a year gives 0, the value that also marks a release
    // without a date.
    const std::vector<Case> cases = {
        {"1999", Jan1st1999}, {"1999-07", Jul1st1999}, {"1999-07-15", Jul15th1999}, {"July 1999", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(releaseDateFromText(c.text), c.epoch) << c.text;
}

TEST(MetadataRepliesTest, RecordingReplySkipsElementsWithoutRequiredMembers)
{
    // Five elements, two of which survive. The second has no albumTitle and is dropped, as are the
    // string and the number at the end. The third has unusable optional members and is kept.
    const std::string body = R"([
        {"title": "One", "albumMbid": "r1", "albumTitle": "First", "totalTime": 201.5, "discCount": 2,
         "discNumber": 2, "trackCount": 11, "trackNumber": 4, "releaseDate": "1999-07",
         "artists": [{"mbid": "a1", "name": "Ann"}, {"name": "no id"}, {"mbid": "a2", "name": "Bo"}]},
        {"title": "One", "albumMbid": "r2", "totalTime": 200},
        {"title": "One", "albumMbid": "r3", "albumTitle": "Third", "totalTime": 199, "trackNumber": -3,
         "discCount": "2"},
        "not an object", 7])";
    // The elements carry no recording id, so each candidate gets the one that was asked for.
    const CandidateReply reply = parseRecordingReply(body, "rec-1");
    EXPECT_EQ(reply.problem, "");
    // Must stop the test on failure, because the elements are then accessed by index.
    ASSERT_EQ(reply.candidates.size(), 2u);
    const MusicBrainzMatch& first = reply.candidates[0];
    EXPECT_EQ(first.recordingMbid, "rec-1");
    EXPECT_EQ(first.title, "One");
    EXPECT_EQ(first.albumMbid, "r1");
    EXPECT_EQ(first.albumTitle, "First");
    EXPECT_DOUBLE_EQ(first.duration, 201.5);
    EXPECT_EQ(first.discCount, 2);
    EXPECT_EQ(first.discNumber, 2);
    EXPECT_EQ(first.trackCount, 11);
    EXPECT_EQ(first.trackNumber, 4);
    EXPECT_EQ(first.releaseDate, Jul1st1999);
    // The artist without an mbid is dropped and the list closes up, which moves Bo from third
    // place to index 1.
    ASSERT_EQ(first.artists.size(), 2u);
    EXPECT_EQ(first.artists[1].mbid, "a2");
    EXPECT_EQ(first.artists[1].name, "Bo");
    // Wrong types leave the base values.
    const MusicBrainzMatch& second = reply.candidates[1];
    EXPECT_EQ(second.recordingMbid, "rec-1");
    EXPECT_EQ(second.albumMbid, "r3");
    // The negative -3 is not taken over, and neither is the disc count written as the string "2".
    // They stay at 0 and 1, and the candidate itself remains.
    EXPECT_EQ(second.trackNumber, 0);
    EXPECT_EQ(second.discCount, 1);
    EXPECT_EQ(second.releaseDate, 0);
}

TEST(MetadataRepliesTest, FingerprintReplyGivesOneCandidatePerRelease)
{
    // rec-A gives two candidates and rec-B three, its fourth release having no id. rec-C has no
    // releases, and rec-D is dropped for its missing duration although it has one. rel-7 of the
    // second result must not turn up either, so the total is five.
    const std::string body = R"({"status": "ok", "results": [
        {"id": "res-1", "score": 0.9, "recordings": [
          {"id": "rec-A", "duration": 180, "title": "A", "artists": [{"id": "a1", "name": "Ann"}],
           "releases": [
             {"id": "rel-1", "title": "R1", "medium_count": 2,
              "mediums": [{"position": 2, "track_count": 9, "tracks": [{"position": 5}]}],
              "date": {"year": 1999, "month": 7, "day": 15}},
             {"id": "rel-2", "title": "R2", "date": {"year": 1999}}]},
          {"id": "rec-B", "duration": 181.25, "title": "B",
           "releases": [{"id": "rel-3", "title": "R3", "date": {"year": 1999, "month": "July"}},
                        {"id": "rel-4", "title": "R4", "mediums": []},
                        {"id": "rel-5", "title": "R5", "medium_count": 3}, {"title": "no id"}]},
          {"id": "rec-C", "duration": 170, "title": "no releases"},
          {"id": "rec-D", "title": "no duration", "releases": [{"id": "rel-6", "title": "R6"}]}]},
        {"id": "res-2", "recordings": [{"id": "rec-E", "duration": 1, "title": "E",
           "releases": [{"id": "rel-7", "title": "R7"}]}]}]})";
    const CandidateReply reply = parseFingerprintReply(body);
    EXPECT_EQ(reply.problem, "");
    struct Expected {
        const char* recording;
        const char* release;
        std::int32_t discNumber, discCount, trackNumber, trackCount;
        std::int64_t date;
    };
    // For rel-1 the disc is the medium's position 2, the track is position 5 within it, and the
    // counts are 2 discs and 9 tracks. Without those members a release is disc 1 of 1, track 0 of
    // 0. rel-3 has its month as a word, which is ignored while the year still counts, giving 1
    // January. rel-5 has a disc count but no medium, so the disc number stays 1.
    const std::vector<Expected> expected = {
        {"rec-A", "rel-1", 2, 2, 5, 9, Jul15th1999},
        // The next release starts again from the recording's own values.
        {"rec-A", "rel-2", 1, 1, 0, 0, Jan1st1999},
        {"rec-B", "rel-3", 1, 1, 0, 0, Jan1st1999},
        {"rec-B", "rel-4", 1, 1, 0, 0, 0},
        {"rec-B", "rel-5", 1, 3, 0, 0, 0},
    };
    ASSERT_EQ(reply.candidates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MusicBrainzMatch& m = reply.candidates[i];
        const Expected& e = expected[i];
        EXPECT_EQ(m.recordingMbid, e.recording) << i;
        EXPECT_EQ(m.albumMbid, e.release) << i;
        EXPECT_EQ(m.discNumber, e.discNumber) << i;
        EXPECT_EQ(m.discCount, e.discCount) << i;
        EXPECT_EQ(m.trackNumber, e.trackNumber) << i;
        EXPECT_EQ(m.trackCount, e.trackCount) << i;
        EXPECT_EQ(m.releaseDate, e.date) << i;
    }
    EXPECT_EQ(reply.candidates[0].artists.size(), 1u);
    EXPECT_EQ(reply.candidates[0].artists[0].mbid, "a1");
    // Index 2 is the first release of rec-B. Title and duration belong to the recording and are
    // repeated in each of its candidates.
    EXPECT_DOUBLE_EQ(reply.candidates[2].duration, 181.25);
    EXPECT_EQ(reply.candidates[2].title, "B");
}

// Whatever comes back, the reader gives no candidate and one reason, never a crash.
TEST(MetadataRepliesTest, HostileRepliesGiveNoCandidateAndAReason)
{
    // The title alone is as long as the limit, so the JSON around it takes the body past it. That
    // body is otherwise a well-formed recording reply, which leaves its size as the reason to
    // refuse it.
    const std::string hugeTitle(MaxMetadataReplyBytes, 'x');
    // Each body goes through both readers, so a shape that suits one of them is also tried on the
    // other. An empty "results" list counts as a problem, unlike the empty array of a recording
    // reply. The last body has two bytes that are not valid UTF-8 inside an otherwise complete
    // element.
    const std::vector<std::string> bodies = {
        "",
        R"([{"title": "One", "albumMbid": "r1", "albumTitle": "First", "totalTime": 20)",
        "<html><body>Bad gateway</body></html>",
        R"({"results": "none"})",
        R"({"results": []})",
        R"({"results": [{"recordings": []}]})",
        R"({"results": [7]})",
        "[{\"title\": \"" + hugeTitle + "\", \"albumMbid\": \"r\", \"albumTitle\": \"t\", \"totalTime\": 1}]",
        "[{\"title\": \"\xff\xfe\", \"albumMbid\": \"r\", \"albumTitle\": \"t\", \"totalTime\": 1}]",
    };
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        for (const CandidateReply& reply : {parseRecordingReply(bodies[i], "rec"), parseFingerprintReply(bodies[i])}) {
            EXPECT_TRUE(reply.candidates.empty()) << i;
            EXPECT_NE(reply.problem, "") << i;
        }
    }
    // A recording reply that is an object is the wrong shape, not an empty one.
    EXPECT_NE(parseRecordingReply(R"({"title": "x"})", "rec").problem, "");
    // An empty array is a proper answer: the service knows no release.
    EXPECT_EQ(parseRecordingReply("[]", "rec").problem, "");
}

}  // namespace TestFile_library_metadata_MetadataRepliesTest
