// SPDX-License-Identifier: GPL-3.0-or-later
// HLS playlists: the lines of media and master playlists, the error text of each refusal,
// and re-fetches that leave a playlist unchanged, move it on or are refused.

#include <gtest/gtest.h>

#include <map>

#include "audio/stream/HlsPlaylist.h"
#include "foundation/log/Log.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_HlsPlaylistTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

constexpr const char* ListUrl = "http://h/p/list.m3u8";

// Answers every fetch with the text of `bodies` for the address, or a 404.
HlsFetchContext fakeContext(const std::map<std::string, std::string>& bodies, std::int64_t now = 1000)
{
    HlsFetchContext context;
    // The map is held by reference, so it must outlive the context. In return, a change to the map
    // shows in the next fetch, which the re-fetch test uses to serve a new list through the same
    // context.
    context.fetch = [&bodies](const std::string& url) {
        FetchedDocument document;
        document.url = url;
        const auto found = bodies.find(url);
        if (found == bodies.end()) {
            document.status = 404;
            return document;
        }
        document.status = 200;
        document.ok = true;
        document.body = found->second;
        return document;
    };
    // The clock stands still at the given value, so a load time can be compared exactly.
    context.now = [now] { return now; };
    return context;
}

std::shared_ptr<HlsMediaPlaylist> loadMedia(const std::string& text)
{
    // The map needs a name here because the context keeps a reference to it for the whole load.
    const std::map<std::string, std::string> bodies = {{ListUrl, text}};
    // The cast gives null both for a refused playlist and for one of another type, so a non-null
    // result tells callers that the text was taken as a media playlist.
    return std::dynamic_pointer_cast<HlsMediaPlaylist>(HlsPlaylistLoader::load(ListUrl, fakeContext(bodies)));
}

struct MediaCase {
    const char* name;
    std::string text;
    bool ok;
    // This count and the start index are compared when the playlist loads; refused cases just fill
    // them with 0.
    std::size_t segments;
    std::int64_t startIndex;
    // Empty means that no text is looked for. That holds for the accepted cases and for the number
    // that does not parse, where the refusal alone is checked.
    std::string error;  // the logged line, before the playlist's address
};

const std::vector<MediaCase>& mediaCases()
{
    static const std::vector<MediaCase> cases = {
        {"vod", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4.0,\na.ts\n#EXTINF:4,\nb.ts\n"
                "#EXTINF:2.5,\nc.ts\n#EXT-X-ENDLIST\n",
         true, 3, 0, ""},
        {"ten seconds within a target of nine", "#EXTM3U\n#EXT-X-TARGETDURATION:9\n#EXTINF:10.0,\na.ts\n", true, 1, 0, ""},
        {"ten and a half seconds over a target of nine", "#EXTM3U\n#EXT-X-TARGETDURATION:9\n#EXTINF:10.5,\na.ts\n", false,
         0, 0, "Media segment duration is greater than target duration, for playlist "},
        {"a segment before the target duration", "#EXTM3U\n#EXTINF:4,\na.ts\n#EXT-X-TARGETDURATION:4\n", false, 0, 0,
         "Media segment duration is greater than target duration, for playlist "},
        {"target duration after a segment", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:1,\na.ts\n#EXT-X-TARGETDURATION:4\n",
         false, 0, 0, "Target duration must appear before the first media segment in the playlist, for playlist "},
        {"media sequence after a segment", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:1,\na.ts\n#EXT-X-MEDIA-SEQUENCE:3\n",
         false, 0, 0, "Media sequence number must appear before the first media segment in the playlist, for playlist "},
        {"unknown type", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:LIVE\n#EXTINF:1,\na.ts\n", false, 0, 0,
         "Unknown playlist type LIVE for playlist "},
        {"map without uri", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MAP:BYTERANGE=\"10@0\"\n#EXTINF:1,\na.m4s\n", false,
         0, 0, "Missing URI parameter in EXT-X-MAP tag for playlist "},
        {"bad date", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PROGRAM-DATE-TIME:yesterday\n#EXTINF:1,\na.ts\n", false,
         0, 0, "Invalid date time format in EXT-X-PROGRAM-DATE-TIME tag for playlist "},
        {"byte range without a segment", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-BYTERANGE:100@0\n#EXTINF:1,\na.ts\n", false, 0, 0,
         "unexpected EXT-X-BYTERANGE in the playlist "},
        {"address without a segment", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:1,\na.ts\nb.ts\n", false, 0, 0,
         "unexpected URL in the playlist "},
        {"no target duration", "#EXTM3U\n#EXTINF:1,\na.ts\n", false, 0, 0, "Target duration not found in playlist "},
        {"encrypted", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:1,\na.ts\n",
         false, 0, 0, "Encrypted media segments (EXT-X-KEY) are not supported, for playlist "},
        {"a clear key line", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n", true, 1, 0,
         ""},
        {"a local file", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:1,\nfile:///etc/passwd\n", false, 0, 0,
         "media segment address is no http or https address, in the playlist "},
        {"another scheme", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:1,\nftp://h/a.ts\n", false, 0, 0,
         "media segment address is no http or https address, in the playlist "},
        {"a number that does not parse", "#EXTM3U\n#EXT-X-TARGETDURATION:four\n#EXTINF:1,\na.ts\n", false, 0, 0, ""},
        {"live with two segments starts at its first",
         "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n", true, 2, 0, ""},
        {"ended without a type starts three from the end",
         "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n0.ts\n#EXTINF:4,\n1.ts\n#EXTINF:4,\n2.ts\n#EXTINF:4,\n3.ts\n"
         "#EXTINF:4,\n4.ts\n#EXTINF:4,\n5.ts\n#EXTINF:4,\n6.ts\n#EXTINF:4,\n7.ts\n#EXTINF:4,\n8.ts\n#EXTINF:4,\n9.ts\n"
         "#EXT-X-ENDLIST\n",
         true, 10, 7, ""},
        {"trailing blanks and line ends", "#EXTM3U \r\n#EXT-X-TARGETDURATION:4\t\r\n#EXTINF:4,\r\n a.ts \r\n", true, 1, 0,
         ""},
    };
    return cases;
}

}  // namespace

TEST(HlsPlaylist, MediaPlaylistLinesAndTheErrorOfEachRefusal)
{
    // Stderr can be checked only if this test sets up the log itself. If logging is already
    // running in the process, the loads are still checked but the texts are not.
    const bool capture = !Util::isLoggingSetUp();
    // Declared outside the block below so that the temporary home lasts until the test ends, past
    // the shutdown of the log that was set up under it.
    std::unique_ptr<TempHome> home;
    if (capture) {
        home = std::make_unique<TempHome>();
        Util::setUpLogging();
        ::testing::internal::CaptureStderr();
    }
    std::vector<std::string> texts;
    for (const auto& c : mediaCases()) {
        // A refused load also writes its error line to the log, which the second pass over the
        // same cases looks for.
        auto playlist = loadMedia(c.text);
        EXPECT_EQ(bool(playlist), c.ok) << c.name;
        if (playlist) {
            EXPECT_EQ(playlist->segments.size(), c.segments) << c.name;
            EXPECT_EQ(playlist->startIndex, c.startIndex) << c.name;
        }
    }
    // The skip returns from the test here, after the result of each load has been checked.
    if (!capture)
        GTEST_SKIP() << "the log already writes elsewhere in this process: texts not checked";
    // The log is shut down before the captured text is taken, so the search below runs on finished
    // output, and the logging started here does not stay on for later tests.
    Util::shutdownLogging();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const auto& c : mediaCases())
        if (!c.error.empty()) {
            // The error is expected with the playlist's address directly after it, which is why
            // the texts in the table end in a space. The whole log is searched, so the order of
            // the lines does not matter.
            EXPECT_NE(log.find("HLS playlist loader error: " + c.error + ListUrl), std::string::npos) << c.name;
        }
}

TEST(HlsPlaylist, SegmentsCarryTheirSequenceAddressRangeAndDate)
{
    auto playlist = loadMedia(
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:41\n"
        "#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXTINF:2,\nearly.m4s\n"
        "#EXT-X-PROGRAM-DATE-TIME:2024-03-01T13:00:00+01:00\n"
        "#EXTINF:4.0,title, with a comma\n#EXT-X-BYTERANGE:1000@500\nall.m4s\n"
        "#EXTINF:4.0,\n#EXT-X-BYTERANGE:700\n../up/all.m4s\n");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->version, 7u);
    EXPECT_TRUE(playlist->isVod);
    // The text has no EXT-X-ENDLIST; the VOD type is enough for the list not to count as live.
    EXPECT_FALSE(playlist->isLive());
    ASSERT_TRUE(playlist->hasInitSection);
    EXPECT_EQ(playlist->initSection.uri, "http://h/p/init.mp4");
    ASSERT_EQ(playlist->segments.size(), 3u);
    const auto& s = playlist->segments;
    EXPECT_EQ(s[0].sequenceNumber, 41u);
    // Numbers count up from EXT-X-MEDIA-SEQUENCE, so the third segment is 41 + 2.
    EXPECT_EQ(s[2].sequenceNumber, 43u);
    EXPECT_EQ(s[1].uri, "http://h/p/all.m4s");
    EXPECT_EQ(s[2].uri, "http://h/up/all.m4s");
    EXPECT_EQ(s[1].byteRangeLength, 1000u);
    EXPECT_EQ(s[1].byteRangeOffset, 500u);
    EXPECT_EQ(s[2].byteRangeLength, 700u);
    // This range gives a length without an offset. It starts at 0 and not at 1500, where the range
    // before it ended; the two segments share a file name but lie at different addresses.
    EXPECT_EQ(s[2].byteRangeOffset, 0u);
    // 12:00 UTC; the segment before the tag is dated back by its duration.
    EXPECT_DOUBLE_EQ(s[1].programDateTime, 1709294400);
    // The date tag stands before the second segment alone. The third is dated on from it by the
    // second's 4 seconds, and the first is dated back by its own 2.
    EXPECT_DOUBLE_EQ(s[2].programDateTime, 1709294404);
    EXPECT_DOUBLE_EQ(s[0].programDateTime, 1709294398);
}

TEST(HlsPlaylist, EachSegmentCarriesTheInitialisationSectionItComesUnder)
{
    // The second part was encoded apart (at another rate) and comes under its own section;
    // the stream starts under the first part's.
    auto playlist = loadMedia(
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXT-X-MAP:URI=\"a-init.mp4\"\n#EXTINF:1,\na0.m4s\n#EXTINF:1,\na1.m4s\n#EXT-X-DISCONTINUITY\n"
        "#EXT-X-MAP:URI=\"b.mp4\",BYTERANGE=\"600@20\"\n#EXTINF:1,\nb0.m4s\n#EXT-X-ENDLIST\n");
    ASSERT_TRUE(playlist);
    ASSERT_TRUE(playlist->hasInitSection);
    // The playlist keeps the first section even though a later EXT-X-MAP replaces it for the
    // segments that follow.
    EXPECT_EQ(playlist->initSection.uri, "http://h/p/a-init.mp4");
    // A map without BYTERANGE leaves the length at 0.
    EXPECT_EQ(playlist->initSection.byteRangeLength, 0u);
    ASSERT_EQ(playlist->segments.size(), 3u);
    const auto& s = playlist->segments;
    EXPECT_EQ(s[0].initUri, "http://h/p/a-init.mp4");
    EXPECT_EQ(s[1].initUri, "http://h/p/a-init.mp4");
    EXPECT_EQ(s[2].initUri, "http://h/p/b.mp4");
    // In "600@20" the length comes first, then the offset.
    EXPECT_EQ(s[2].initByteRangeLength, 600u);
    EXPECT_EQ(s[2].initByteRangeOffset, 20u);
}

TEST(HlsPlaylist, MasterPlaylistVariants)
{
    const std::map<std::string, std::string> bodies = {
        {"http://h/master.m3u8",
         "#EXTM3U\n#EXT-X-INDEPENDENT-SEGMENTS\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2,mp4a.40.5\",AUDIO=\"aud\"\nlow/index.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=0\nzero/index.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=256000,AVERAGE-BANDWIDTH=200000,SCORE=1.5\nhttps://cdn/high.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=300000\nfile:///etc/passwd\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=512000\n"}};
    auto master = std::dynamic_pointer_cast<HlsMasterPlaylist>(
        HlsPlaylistLoader::load("http://h/master.m3u8", fakeContext(bodies)));
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->independentSegments);
    // Two of the five entries remain: the one with zero bandwidth, the one with a file address and
    // the last one, which has no address line, are left out without the playlist being refused.
    ASSERT_EQ(master->variants.size(), 2u);
    EXPECT_EQ(master->variants[0].uri, "http://h/low/index.m3u8");
    EXPECT_EQ(master->variants[0].codecs, "mp4a.40.2,mp4a.40.5");
    // The group name keeps its quotes, unlike the codecs above, so a comparison with it must
    // include them.
    EXPECT_EQ(master->variants[0].audio, "\"aud\"");
    // Without AVERAGE-BANDWIDTH the entry takes its BANDWIDTH, here 128000.
    EXPECT_EQ(master->variants[0].averageBandwidth, 128000u);
    EXPECT_EQ(master->variants[1].uri, "https://cdn/high.m3u8");
    EXPECT_EQ(master->variants[1].averageBandwidth, 200000u);
    EXPECT_DOUBLE_EQ(master->variants[1].score, 1.5);
}

TEST(HlsPlaylist, ReFetchesKeepMoveOnOrRefuseTheList)
{
    const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:";
    // Builds a live list of numbered segments: list(10, 5) runs from 10.ts to 14.ts. A prefix in
    // `changed` alters the address of the second segment alone, so list(11, 6, "moved-") has
    // moved-12.ts under number 12.
    auto list = [&](int first, int count, const char* changed = nullptr) {
        std::string text = head + std::to_string(first) + "\n";
        for (int i = first; i < first + count; ++i)
            text += "#EXTINF:4,\n" + std::string(changed && i == first + 1 ? changed : "") + std::to_string(i) + ".ts\n";
        return text;
    };
    std::map<std::string, std::string> bodies = {{ListUrl, list(10, 5)}};
    const HlsFetchContext context = fakeContext(bodies, 5000);
    auto playlist = std::dynamic_pointer_cast<HlsMediaPlaylist>(HlsPlaylistLoader::load(ListUrl, context));
    ASSERT_TRUE(playlist);
    // A live list of five starts three from its end, at 5 - 3.
    EXPECT_EQ(playlist->startIndex, 2);
    EXPECT_TRUE(playlist->isLive());
    EXPECT_EQ(HlsPlaylistLoader::reload(*playlist, context), HlsParseUnchanged);
    bodies[ListUrl] = list(11, 5);
    // The window has moved on by one, from 10-14 to 11-15, and the playlist is updated in place.
    EXPECT_EQ(HlsPlaylistLoader::reload(*playlist, context), HlsParseUpdated);
    EXPECT_EQ(playlist->segments.front().sequenceNumber, 11u);
    EXPECT_EQ(playlist->startIndex, 2);
    // The load time comes from the context's clock, set to 5000 for this test.
    EXPECT_EQ(playlist->loadTime, 5000);
    bodies[ListUrl] = list(11, 6, "moved-");
    // Number 12 is already known as 12.ts, and the new text gives it another address. A segment in
    // the overlap may not change, so the re-fetch is refused.
    EXPECT_EQ(HlsPlaylistLoader::reload(*playlist, context), HlsParseFailed);
    // A refused re-fetch leaves the list as it was: five segments rather than the six served, with
    // the old address under number 12.
    EXPECT_EQ(playlist->segments.size(), 5u);
    EXPECT_EQ(playlist->segments[1].uri, "http://h/p/12.ts");
    // With its entry gone the address answers 404, which counts as a failure too and likewise
    // keeps the segments already held.
    bodies.erase(ListUrl);
    EXPECT_EQ(HlsPlaylistLoader::reload(*playlist, context), HlsParseFailed);
    EXPECT_EQ(playlist->segments.size(), 5u);
}

}  // namespace TestFile_audio_stream_HlsPlaylistTest
