// SPDX-License-Identifier: GPL-3.0-or-later
// MPEG-DASH: manifests written by ffmpeg (with and without a segment timeline) and by hand
// (a segment list, a single segment, BaseURLs inherited from above) decode to the samples the
// ffmpeg program gives; segments are asked for in order, the initialization segment first;
// the representation streams' counts, numbers and addresses; hostile manifests refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "audio/source/AudioFileLoader.h"
#include "audio/stream/DashManifest.h"
#include "audio/stream/DashRepresentationStreams.h"
#include "audio/stream/DashStreamLoader.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/audio/stream/StreamServer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_DashStreamTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// The read status is dropped, so a stream that breaks off shows here only as a shorter vector. A
// test that cares how the stream ended calls readAllFloats itself.
std::vector<float> readAll(AudioFileLoader& source)
{
    std::int32_t status = 0;
    return readAllFloats(source, status);
}

// `got` is the peer's decode, but for the encoder's padding of the last packet, which the
// MP4 source does not play.
::testing::AssertionResult samePrefix(const std::vector<float>& got, const std::vector<float>& expected)
{
    // The 2 * 1024 floats are one AAC packet of 1024 stereo frames. If ffmpeg gives 705600 floats,
    // a result from 703552 to 705600 is let through, and a single float more is a failure. The
    // allowance is added to the smaller side because the sizes are unsigned: subtracting it from a
    // short `expected` would wrap around.
    if (got.size() > expected.size() || got.size() + 2 * 1024 < expected.size())
        return ::testing::AssertionFailure() << got.size() << " samples against " << expected.size();
    // Floats are compared for exact equality, so both decoders must agree bit for bit. The first
    // difference is reported and the rest of the stream is left alone.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << got[i] << " against " << expected[i];
    return ::testing::AssertionSuccess();
}

// ffmpeg's DASH output of an 8-second tone, copied into `folder`. Each set of options is
// encoded once for the build folders: several tests start from the same presentation, and
// each changes files of its own.
bool makeDash(const std::string& folder, const std::string& options)
{
    const std::string tone = cachedFixtureFile(soxToneRecipe(44100, 2, 8.0, "-b 16"), ".wav");
    // An empty tone passes on as an empty `encoded`, so the one check below covers a failure of
    // sox as well as one of ffmpeg. The fixture is a directory rather than a file, which is why
    // the command makes {out} itself and the suffix is empty.
    const std::string encoded =
        tone.empty() ? std::string()
                     : cachedFixtureFile("mkdir {out} && cd {out} && ffmpeg -v error -y -i " + shellQuote(tone) +
                                             " -c:a aac -b:a 128k -f dash -seg_duration 2 " + options + " stream.mpd",
                                         "");
    if (encoded.empty())
        return false;
    std::filesystem::create_directories(folder);
    std::error_code error;
    // The copy keeps the cached presentation whole when a test deletes a segment from its folder.
    // This overload reports through `error` instead of throwing, so a failed copy becomes a false
    // return that the caller's ASSERT_TRUE names.
    std::filesystem::copy(encoded, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

}  // namespace

TEST(DashStream, FfmpegManifestsWithAndWithoutATimelineDecodeAsFfmpegDoes)
{
    struct Case {
        const char* name;
        const char* options;
    };
    // Both forms use a template and so the same segment names. What differs is where the segment
    // count comes from: a SegmentTimeline that lists the segments, or a fixed duration set against
    // the presentation's length.
    const std::vector<Case> cases = {
        {"timeline", "-use_timeline 1 -use_template 1"},
        {"numbers", "-use_timeline 0 -use_template 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("dash");
        ASSERT_TRUE(makeDash(folder, c.options));
        StreamServer server;
        server.putFolder(folder, "dash");
        const std::string url = server.url("/dash/stream.mpd");
        const std::vector<float> expected = ffmpegDecode(dir, url);
        ASSERT_FALSE(expected.empty());
        // ffmpeg fetched the presentation from this same server, so its requests are already in
        // the log. The count has to be taken after that decode and before our source opens, or the
        // two lists would mix.
        const std::size_t peerRequests = server.paths().size();
        auto source = openNetworkSource(url);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 10);
        EXPECT_EQ(source->formatName(), "DASH AAC");
        EXPECT_EQ(source->sampleRate, 44100u);
        EXPECT_EQ(source->channels, 2u);
        // The length is reported as unknown even though the presentation is a finished 8-second
        // one, so a caller cannot take a frame total from it.
        EXPECT_TRUE(source->unknownLength);
        EXPECT_TRUE(samePrefix(readAll(*source), expected));
        const std::vector<std::string> all = server.paths();
        const std::vector<std::string> ours(all.begin() + std::ptrdiff_t(peerRequests), all.end());
        // Ours: the manifest (probed for its type, then fetched), the initialization segment,
        // then the media segments by number.
        ASSERT_GE(ours.size(), 5u);
        EXPECT_EQ(ours[0], "/dash/stream.mpd");
        EXPECT_EQ(ours[1], "/dash/stream.mpd");
        EXPECT_EQ(ours[2], "/dash/init-stream0.m4s");
        // Every request after the third must be the next segment, which also rules out one asked
        // for twice or out of turn. Index 3 gives i - 2 = 1, hence chunk-stream0-00001.m4s, and
        // index 4 gives 00002.
        for (std::size_t i = 3; i < ours.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/dash/chunk-stream0-%05zu.m4s", i - 2);
            EXPECT_EQ(ours[i], name);
        }
    }
}

TEST(DashStream, ASegmentThatCannotBeHadEndsTheStreamInAnErrorNotAtItsEnd)
{
    // The host lacks the second media segment: what came before it plays, then the source
    // ends in an error, never at an end that passes for the presentation's.
    TempDir dir;
    const std::string folder = dir.file("dash");
    ASSERT_TRUE(makeDash(folder, "-use_timeline 0 -use_template 1"));
    // `remove` returns false when there was no such file, so the assertion also proves that ffmpeg
    // really wrote a second segment under this name. Without that the test could pass for the
    // wrong reason.
    ASSERT_TRUE(std::filesystem::remove(folder + "/chunk-stream0-00002.m4s"));
    StreamServer server;
    server.putFolder(folder, "dash");
    auto source = openNetworkSource(server.url("/dash/stream.mpd"));
    ASSERT_TRUE(source);
    std::int32_t status = 0;
    EXPECT_GT(readAllFloats(*source, status).size(), 0u) << "the first segment plays";
    EXPECT_EQ(status, ReadStatusError);
    const std::vector<std::string> asked = server.paths();
    // Skipping the hole and going on with segment 3 would join sound that does not belong
    // together, so not even a request for it may appear in the log.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/dash/chunk-stream0-00003.m4s"), 0)
        << "the stream ends at the segment it could not have";
}

TEST(DashStream, HandWrittenManifestsOfEveryAddressing)
{
    TempDir dir;
    const std::string folder = dir.file("dash");
    ASSERT_TRUE(makeDash(folder, "-use_timeline 0 -use_template 1"));
    // One fragmented MP4 file of the whole tone, for the single-segment form.
    const std::string whole = dir.file("media/whole.mp4");
    std::filesystem::create_directories(dir.file("media"));
    // The tone, codec and bit rate are those of makeDash, so one reference decode serves the
    // single file too. The fragment duration is in microseconds: 2000000 makes fragments of about
    // 2 seconds, like the segments.
    ASSERT_EQ(makeFixtureFile(whole, "ffmpeg -v error -y -i " +
                                         shellQuote(cachedFixtureFile(soxToneRecipe(44100, 2, 8.0, "-b 16"), ".wav")) +
                                         " -c:a aac -b:a 128k -f mp4 -movflags frag_keyframe+empty_moov+default_base_moof "
                                         "-frag_duration 2000000 {out}"),
              0);
    StreamServer server;
    // The segments sit two folders below the manifests, so an address comes out right only when
    // the BaseURLs are joined on the way down.
    server.putFolder(folder, "a/dash");
    server.put("/media/whole.mp4", readFile(whole), "audio/mp4");
    std::string list;
    // The list follows the files on disk, since the encoder decides how many segments it writes.
    // The fixed "0000" suits numbers of one digit: at 10 the name would have six digits, match no
    // file and end the loop.
    for (int i = 1; std::filesystem::exists(folder + "/chunk-stream0-0000" + std::to_string(i) + ".m4s"); ++i)
        list += "<SegmentURL media=\"chunk-stream0-0000" + std::to_string(i) + ".m4s\"/>";
    const std::string head = "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                             "mediaPresentationDuration=\"PT8S\">";
    // The three forms lead to the same sound. In /list.mpd the bases join as a/ + dash/ +
    // init-stream0.m4s, below the root. /single.mpd names one file and no segments. In
    // /inherited.mpd the template and the base stand on the AdaptationSet and the Representation
    // adds just its id, 0; segments of 2000 / 1000 = 2 seconds in the 8 of `head` make 4.
    const std::map<std::string, std::string> manifests = {
        {"/list.mpd", head + "<BaseURL>a/</BaseURL><Period><BaseURL>dash/</BaseURL><AdaptationSet mimeType=\"audio/mp4\">"
                             "<Representation id=\"0\" bandwidth=\"128000\"><SegmentList duration=\"2\" timescale=\"1\">"
                             "<Initialization sourceURL=\"init-stream0.m4s\"/>" + list +
                             "</SegmentList></Representation></AdaptationSet></Period></MPD>"},
        {"/single.mpd", head + "<Period><AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"x\" bandwidth=\"1\">"
                               "<BaseURL>media/whole.mp4</BaseURL><SegmentBase/></Representation></AdaptationSet>"
                               "</Period></MPD>"},
        {"/inherited.mpd",
         head + "<Period><AdaptationSet mimeType=\"audio/mp4\"><BaseURL>/a/dash/</BaseURL>"
                "<SegmentTemplate timescale=\"1000\" duration=\"2000\" initialization=\"init-stream$RepresentationID$.m4s\" "
                "media=\"chunk-stream$RepresentationID$-$Number%05d$.m4s\" startNumber=\"1\"/>"
                "<Representation id=\"0\" bandwidth=\"128000\"/></AdaptationSet></Period></MPD>"},
    };
    for (const auto& [path, text] : manifests)
        server.put(path, text, "application/dash+xml");
    // The reference comes from ffmpeg's own manifest, not from the hand-written ones, so a mistake
    // in their text cannot slip into what they are compared with.
    const std::vector<float> expected = ffmpegDecode(dir, server.url("/a/dash/stream.mpd"));
    ASSERT_FALSE(expected.empty());
    for (const auto& [path, text] : manifests) {
        SCOPED_TRACE(path);
        auto source = openNetworkSource(server.url(path));
        ASSERT_TRUE(source);
        EXPECT_TRUE(samePrefix(readAll(*source), expected));
    }
}

TEST(DashStream, HostileManifestsAreRefusedAtCreation)
{
    StreamServer server;
    const std::string head = "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                             "mediaPresentationDuration=\"PT8S\">";
    // `set` leaves its Representation open and `end` closes everything from there up to the MPD.
    // Each case therefore writes its own Period tag and puts its addressing between the two.
    const std::string set = "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"0\" bandwidth=\"1\">";
    const std::string end = "</Representation></AdaptationSet></Period></MPD>";
    // Most cases differ from a playable manifest in one point. A zero duration would be a divisor
    // in the segment count. The repeat of 4294967295 stands for 4294967296 segments, 32 GiB of
    // start times at 8 bytes each if it were expanded. The nested entities grow to 10 * 10 * 10 =
    // 1000 characters. The last case is well formed, but no file is served under its names, so the
    // source has to try for a segment before it is handed out.
    const std::map<std::string, std::string> manifests = {
        {"/garbage.mpd", "not xml at all <"},
        {"/other.mpd", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"/no-namespace.mpd", "<MPD><Period/></MPD>"},
        {"/no-period.mpd", head + "</MPD>"},
        {"/no-audio.mpd", head + "<Period><AdaptationSet mimeType=\"video/mp4\"><Representation bandwidth=\"9\"/>"
                                 "</AdaptationSet></Period></MPD>"},
        {"/file-base.mpd", head + "<BaseURL>file:///etc/</BaseURL><Period>" + set + "<BaseURL>passwd</BaseURL>" + end},
        {"/ftp-base.mpd", head + "<Period>" + set + "<BaseURL>ftp://127.0.0.1/a.mp4</BaseURL>" + end},
        {"/zero-duration.mpd", head + "<Period>" + set + "<SegmentTemplate media=\"$Number$.m4s\" duration=\"0\"/>" + end},
        {"/huge-repeat.mpd", head + "<Period>" + set + "<SegmentTemplate media=\"$Time$.m4s\"><SegmentTimeline>"
                                    "<S t=\"0\" d=\"1\" r=\"4294967295\"/></SegmentTimeline></SegmentTemplate>" + end},
        {"/bad-identifier.mpd", head + "<Period>" + set + "<SegmentTemplate media=\"$Evil$.m4s\" duration=\"2\"/>" + end},
        {"/entities.mpd", "<?xml version=\"1.0\"?><!DOCTYPE MPD [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;"
                          "&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                          "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"><Period>" + set +
                          "<BaseURL>&c;</BaseURL>" + end},
        {"/missing-segments.mpd", head + "<Period>" + set + "<SegmentTemplate media=\"gone-$Number$.m4s\" "
                                         "duration=\"2\"/>" + end},
    };
    for (const auto& [path, text] : manifests)
        server.put(path, text, "application/dash+xml");
    for (const auto& [path, text] : manifests) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(openNetworkSource(server.url(path)));
    }
    // With the type given there is no need to probe for it, so here it is the absent manifest
    // itself that must lead to the refusal.
    EXPECT_FALSE(openNetworkSource(server.url("/absent.mpd"), "application/dash+xml"));
}

namespace {

// Parsing from text needs no server. A refused text gives nullptr and its error message is
// dropped, so callers assert on the result before using it.
std::shared_ptr<DashManifest> manifestOf(const std::string& text)
{
    auto manifest = std::make_shared<DashManifest>();
    std::string error;
    if (!parseDashManifest(text, *manifest, error))
        return nullptr;
    manifest->location = "http://h/m/stream.mpd";
    return manifest;
}

// `at` throws when a level is missing, so a mistake in a test's manifest fails that test instead
// of reading out of bounds. The period and the set are references into the manifest, which must
// stay alive during the call.
std::shared_ptr<RepresentationStream> firstStream(const std::shared_ptr<DashManifest>& manifest)
{
    const auto& period = manifest->periods.at(0);
    const auto& set = period.adaptationSets.at(0);
    return makeRepresentationStream(manifest, period, set, set.representations.at(0));
}

// Being a std::string, it lets the tests build their manifests with +, which two string literals
// alone would not allow.
const std::string Ns = "xmlns=\"urn:mpeg:dash:schema:mpd:2011\"";

}  // namespace

TEST(DashRepresentation, TimelinesCountsAndAddresses)
{
    // ffmpeg's own form: the first entry timed, the rest continue from it.
    auto timeline = manifestOf("<MPD " + Ns + " type=\"static\"><Period><AdaptationSet mimeType=\"audio/mp4\">"
                               "<Representation id=\"r1\" bandwidth=\"96000\"><SegmentTemplate timescale=\"48000\" "
                               "media=\"seg-$RepresentationID$-$Number%05d$-$Time$-$$.m4s\" startNumber=\"3\">"
                               "<SegmentTimeline><S t=\"0\" d=\"96000\"/><S d=\"96000\" r=\"2\"/><S d=\"48000\"/>"
                               "</SegmentTimeline></SegmentTemplate></Representation></AdaptationSet></Period></MPD>");
    ASSERT_TRUE(timeline);
    // The cast gives null if another kind of addressing was chosen, so the assertion after it also
    // checks that the template was recognised.
    auto stream = std::dynamic_pointer_cast<SegmentTemplateStream>(firstStream(timeline));
    ASSERT_TRUE(stream);
    // An `r` counts the repeats after the first, so r="2" makes three segments, at 96000, 192000
    // and 288000. The last entry has no `t` and starts where those end: 288000 + 96000 = 384000.
    EXPECT_EQ(stream->startTimes(), (std::vector<std::uint64_t>{0, 96000, 192000, 288000, 384000}));
    EXPECT_EQ(stream->size(), 5u);
    // Indices count from 0 and the start number is added for the address: index 1 gives 3 + 1 = 4,
    // padded to 00004. Its time is the second start, 96000, and "$$" stands for one dollar sign.
    EXPECT_EQ(stream->mediaSegment(1)->url, "http://h/m/seg-r1-00004-96000-$.m4s");
    EXPECT_FALSE(stream->mediaSegment(5));
    // With a finished timeline the clock, here 0, does not matter: the current segment is the last
    // index, 4, without the start number added.
    EXPECT_EQ(stream->currentSegmentNumber(0), 4);

    struct Count {
        const char* duration;
        const char* segment;
        const char* timescale;
        std::uint64_t size;
    };
    // The count is the presentation's length over the segment's, rounded up. 600 s over 192000 /
    // 48000 = 4 s is 150, and over 1.5 s it is 400. 20 s over 4 s is exactly 5, but 20.5 s leaves
    // half a second that needs a sixth segment.
    for (const Count& c : std::vector<Count>{{"PT10M", "192000", "48000", 150},
                                             {"PT10M", "72000", "48000", 400},
                                             {"PT20.0S", "4000000", "1000000", 5},
                                             {"PT20.5S", "4000000", "1000000", 6}}) {
        auto manifest = manifestOf(std::string("<MPD ") + Ns + " type=\"static\" mediaPresentationDuration=\"" +
                                   c.duration + "\"><Period><AdaptationSet mimeType=\"audio/mp4\"><Representation "
                                   "id=\"a\" bandwidth=\"1\"><SegmentTemplate media=\"$Number$.m4s\" duration=\"" +
                                   c.segment + "\" timescale=\"" + c.timescale +
                                   "\"/></Representation></AdaptationSet></Period></MPD>");
        ASSERT_TRUE(manifest);
        EXPECT_EQ(firstStream(manifest)->size(), c.size) << c.duration << " " << c.segment;
    }
}

TEST(DashRepresentation, LiveSegmentNumbersFollowTheClock)
{
    // Available since an hour before "now", 4-second segments, a minute of time shift.
    const double now = 1700000000;
    auto manifest = manifestOf("<MPD " + Ns + " type=\"dynamic\" availabilityStartTime=\"2023-11-14T21:13:20Z\" "
                               "timeShiftBufferDepth=\"PT60S\" minimumUpdatePeriod=\"PT10S\"><Period>"
                               "<AdaptationSet mimeType=\"audio/mp4\"><SegmentTemplate media=\"$Number$.m4s\" "
                               "duration=\"4\"/><Representation id=\"a\" bandwidth=\"1\"/></AdaptationSet></Period></MPD>");
    ASSERT_TRUE(manifest);
    // The manifest counts as fetched two seconds before `now`, which sets the limit that
    // lastSegmentNumber is checked against below.
    manifest->fetchTime = now - 2;
    auto stream = firstStream(manifest);
    ASSERT_TRUE(stream);
    // The numbers below all rest on this hour, so a wrongly parsed date stops the test here rather
    // than showing up as odd segment numbers.
    ASSERT_DOUBLE_EQ(*manifest->availabilityStartTime, now - 3600);
    // The 60 seconds of time shift are 15 segments of 4 seconds, so the oldest one still offered
    // is 899 - 15 = 884.
    EXPECT_EQ(stream->firstSegmentNumber(now), 884);
    // A segment can be had once its whole length has passed: (3600 - 4) / 4 = 899. Number 900
    // begins at this very moment and is not there yet.
    EXPECT_EQ(stream->currentSegmentNumber(now), 899);
    // The newest the fetch can know of: up to fetch time plus the update period.
    EXPECT_EQ(stream->lastSegmentNumber(now), 899);
    // This is 3604 / 4 = 901. The clock alone would allow (3700 - 4) / 4 = 924, but a manifest
    // this old does not vouch for segments so late. At `now` the clock gives the smaller number,
    // so there it decides.
    EXPECT_EQ(stream->lastSegmentNumber(now + 100), (3600 - 2 + 10 - 4) / 4);
    // Before the presentation began: no negative numbers.
    EXPECT_EQ(stream->firstSegmentNumber(now - 7200), 0);
    // The elapsed time is -3600 s here, which without the lower bound would give a number near
    // -900.
    EXPECT_EQ(stream->currentSegmentNumber(now - 7200), 0);
}

TEST(DashRepresentation, AddressingAndItsInheritance)
{
    auto manifest = manifestOf("<MPD " + Ns + "><BaseURL>http://cdn/base/</BaseURL><Period>"
                               "<SegmentTemplate media=\"p-$Number$.m4s\" duration=\"2\"/>"
                               "<AdaptationSet mimeType=\"audio/mp4\"><BaseURL>set/</BaseURL>"
                               "<Representation id=\"own\" bandwidth=\"1\"><SegmentBase/>"
                               "<SegmentTemplate media=\"r-$Number$.m4s\" duration=\"2\"/></Representation>"
                               "<Representation id=\"url\" bandwidth=\"2\"><BaseURL>x.mp4</BaseURL></Representation>"
                               "<Representation id=\"period\" bandwidth=\"3\"/>"
                               "</AdaptationSet></Period></MPD>");
    ASSERT_TRUE(manifest);
    const auto& period = manifest->periods[0];
    const auto& set = period.adaptationSets[0];
    // This representation has both a SegmentBase and a template of its own, and the template wins.
    EXPECT_EQ(segmentAddressingOf(set.representations[0], set, period), SegmentAddressing::segmentTemplate);
    // A BaseURL of its own makes the representation a single file, even though the Period offers a
    // template it could inherit.
    EXPECT_EQ(segmentAddressingOf(set.representations[1], set, period), SegmentAddressing::singleSegment);
    // With nothing of its own, and no addressing on the set either, it falls back to the Period's
    // template.
    EXPECT_EQ(segmentAddressingOf(set.representations[2], set, period), SegmentAddressing::segmentTemplate);
    // A template without a startNumber begins at 1, so index 0 is r-1. The absolute BaseURL at the
    // top replaces the manifest's location.
    EXPECT_EQ(makeRepresentationStream(manifest, period, set, set.representations[0])->mediaSegment(0)->url,
              "http://cdn/base/set/r-1.m4s");
    // A single file has one address whatever the index: even 7 gives the whole file.
    EXPECT_EQ(makeRepresentationStream(manifest, period, set, set.representations[1])->mediaSegment(7)->url,
              "http://cdn/base/set/x.mp4");
    // The template comes from the Period, but its name is resolved against the representation's
    // own chain of bases, so "set/" is in the address.
    EXPECT_EQ(makeRepresentationStream(manifest, period, set, set.representations[2])->mediaSegment(1)->url,
              "http://cdn/base/set/p-2.m4s");
}

TEST(DashRepresentation, TemplateIdentifiers)
{
    struct Case {
        const char* pattern;
        const char* result;  // nullptr: refused
    };
    // The values filled in are id a1, bandwidth 64000, number 7 and time 1234. A width is a
    // minimum, so %03d leaves 1234 as it is. "$$$Number$$$" reads as "$$", "$Number$", "$$" and
    // gives "$7$". Refused are an identifier left open, a width without its leading 0, a width as
    // large as 999, a width on the id, which is text, and an unknown name.
    for (const Case& c : std::vector<Case>{{"$RepresentationID$/$Number$", "a1/7"},
                                           {"$Number%05d$", "00007"},
                                           {"$Time%03d$-$Bandwidth$", "1234-64000"},
                                           {"$$$Number$$$", "$7$"},
                                           {"$Number", nullptr},
                                           {"$Number%5d$", nullptr},
                                           {"$Number%0999d$", nullptr},
                                           {"$RepresentationID%02d$", nullptr},
                                           {"$Unknown$", nullptr}}) {
        const auto got = substituteDashTemplate(c.pattern, "a1", 64000, 7, 1234);
        if (c.result) {
            // Comparing whole optionals makes a refused pattern a plain test failure, with no
            // empty value dereferenced.
            EXPECT_EQ(got, std::optional<std::string>(c.result)) << c.pattern;
        } else {
            EXPECT_FALSE(got) << c.pattern;
        }
    }
    // A pattern that needs the time is refused when there is none, instead of getting a made-up
    // value in its address.
    EXPECT_FALSE(substituteDashTemplate("$Time$", "a", 1, 1, std::nullopt));
}

TEST(DashRepresentation, TheAudioRepresentationOfTheHighestBandwidthIsChosen)
{
    auto manifest = manifestOf("<MPD " + Ns + "><Period>"
                               "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"128000\"/>"
                               "<Representation id=\"b\" bandwidth=\"256000\"/></AdaptationSet>"
                               "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"c\" bandwidth=\"256000\"/>"
                               "</AdaptationSet>"
                               "<AdaptationSet><Representation id=\"v\" mimeType=\"video/mp4\" bandwidth=\"500000\"/>"
                               "</AdaptationSet></Period></MPD>");
    ASSERT_TRUE(manifest);
    // Both are filled with pointers into the manifest's first period, so they hold only as long as
    // `manifest` does.
    const DashAdaptationSet* set = nullptr;
    const DashRepresentation* rep = nullptr;
    std::string mimeType;
    ASSERT_TRUE(chooseDashRepresentation(manifest->periods[0], set, rep, mimeType));
    // "b" and "c" tie at 256000 and the earlier one stays. "v" has the highest bandwidth of all,
    // but its own mimeType says video, so it does not compete.
    EXPECT_EQ(rep->id, "b");
    // "b" carries no mimeType, so this one was taken from its AdaptationSet.
    EXPECT_EQ(mimeType, "audio/mp4");
    EXPECT_TRUE(isDashMimeType("application/dash+xml"));
    // The type is compared as a whole and with its case: a parameter after it or capital letters
    // make it a different type.
    for (const char* other : {"application/dash", "application/dash+xml; charset=utf-8", "APPLICATION/DASH+XML"})
        EXPECT_FALSE(isDashMimeType(other)) << other;
}

// The segment-template answers at their edges: a static count from the presentation's length
// (segment lengths kept exact, not cut to whole seconds), the ends of a timeline, the first
// number without one, an unbounded live template, and an initialization segment from the
// pattern alone.
TEST(DashRepresentation, TemplateEdges)
{
    // The start number of 7 is there to show that it moves the addresses but not the count. The
    // duration is wrapped in a std::string because it would otherwise be a pointer added to a
    // literal.
    const auto staticTemplate = [](const char* duration, const char* timescale) {
        return manifestOf("<MPD " + Ns + " type=\"static\" mediaPresentationDuration=\"PT1M\"><Period>"
                          "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"1\">"
                          "<SegmentTemplate media=\"$Number$.m4s\" initialization=\"init-$RepresentationID$.mp4\" "
                          "startNumber=\"7\" duration=\"" + std::string(duration) + "\" timescale=\"" + timescale +
                          "\"/></Representation></AdaptationSet></Period></MPD>");
    };
    auto fours = staticTemplate("4", "1");
    ASSERT_TRUE(fours);
    auto stream = firstStream(fours);
    // 60 s over 4 s is 15, with no partial segment to round up for.
    EXPECT_EQ(stream->size(), 15u);
    EXPECT_EQ(stream->mediaSegment(0)->url, "http://h/m/7.m4s") << "the template's start number first";
    ASSERT_TRUE(stream->initializationSegment()) << "from the pattern, without an Initialization element";
    EXPECT_EQ(stream->initializationSegment()->url, "http://h/m/init-a.mp4");
    // 2.5-second segments: 24 of them make the minute (whole seconds would say 30).
    auto halves = staticTemplate("5", "2");
    ASSERT_TRUE(halves);
    EXPECT_EQ(firstStream(halves)->size(), 24u);

    std::string timeline;
    // Here each entry states its own start, unlike the timeline above that lets most of them
    // follow on. Entry i starts at i * 4, so the last, index 9, is at 36.
    for (int i = 0; i < 10; ++i) timeline += "<S t=\"" + std::to_string(i * 4) + "\" d=\"4\"/>";
    auto timed = manifestOf("<MPD " + Ns + " type=\"static\"><Period><AdaptationSet mimeType=\"audio/mp4\">"
                            "<Representation id=\"a\" bandwidth=\"1\"><SegmentTemplate media=\"$Time$.m4s\">"
                            "<SegmentTimeline>" + timeline + "</SegmentTimeline></SegmentTemplate></Representation>"
                            "</AdaptationSet></Period></MPD>");
    ASSERT_TRUE(timed);
    auto ten = firstStream(timed);
    EXPECT_EQ(ten->size(), 10u);
    // Index 9 is the last valid one. It is asserted before it is dereferenced, so a count that is
    // one short fails cleanly instead of crashing.
    ASSERT_TRUE(ten->mediaSegment(9));
    EXPECT_EQ(ten->mediaSegment(9)->url, "http://h/m/36.m4s");
    EXPECT_FALSE(ten->mediaSegment(10));
    EXPECT_EQ(ten->firstSegmentNumber(0), 0);
    // First and last are indices into the timeline, 0 to 9, and the clock value of 0 plays no part
    // in them.
    EXPECT_EQ(ten->lastSegmentNumber(0), 9);

    auto live = manifestOf("<MPD " + Ns + " type=\"dynamic\" availabilityStartTime=\"2023-11-14T21:13:20Z\"><Period>"
                           "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"1\">"
                           "<SegmentTemplate media=\"$Number$.m4s\" duration=\"4\"/></Representation>"
                           "</AdaptationSet></Period></MPD>");
    ASSERT_TRUE(live);
    // A live presentation without a stated length has nothing to divide by the segment duration,
    // so its size is the Unbounded marker and no real count. Code that loops up to size() must
    // expect it.
    EXPECT_EQ(firstStream(live)->size(), RepresentationStream::Unbounded);
}

}  // namespace TestFile_audio_stream_DashStreamTest
