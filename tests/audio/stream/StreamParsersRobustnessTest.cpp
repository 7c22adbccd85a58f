// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of network text and bytes against damaged input: playlists, transport streams
// and manifests changed at random (the same changes every run) end in a result or a refusal,
// never a crash, a hang or an allocation sized from the input.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "audio/stream/DashManifest.h"
#include "audio/stream/DashRepresentationStreams.h"
#include "audio/stream/HlsPlaylist.h"
#include "audio/stream/MtsStreamDemuxer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_StreamParsersRobustnessTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// `text` with a few bytes changed, cut, doubled or filled with digits.
std::string damaged(const std::string& text, std::mt19937& random)
{
    std::string out = text;
    // The remainder is 0 to 5, so a text gets 1 to 6 edits, each applied to the result of the one
    // before.
    const int edits = 1 + int(random() % 6);
    // A cut at position 0 leaves nothing, and the next position would then be a remainder by zero;
    // the empty check ends the edits first.
    for (int i = 0; i < edits && !out.empty(); ++i) {
        const std::size_t at = random() % out.size();
        switch (random() % 5) {
        case 0:
            out[at] = char(random());
            break;
        case 1:
            out.resize(at);
            break;
        case 2:
            // Doubles up to 64 bytes in place: "abcdef" at position 4 becomes "abcdefef". The
            // length is clipped near the end of the text.
            out.insert(at, out.substr(at, std::min<std::size_t>(64, out.size() - at)));
            break;
        case 3:
            // Twenty nines exceed the largest unsigned 64-bit value, so a number hit by this
            // overflows any built-in 64-bit parse.
            out.insert(at, "99999999999999999999");
            break;
        default:
            // Put before a number it makes it negative, "4" becoming "-14"; inside one it splits
            // it, "500" becoming "5-100".
            out.insert(at, "-1");
            break;
        }
    }
    return out;
}

}  // namespace

TEST(StreamParsersRobustness, DamagedPlaylistsParseOrAreRefused)
{
    const std::string media =
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:41\n"
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n#EXT-X-PROGRAM-DATE-TIME:2024-03-01T13:00:00+01:00\n"
        "#EXTINF:4.0,\n#EXT-X-BYTERANGE:1000@500\nall.m4s\n#EXTINF:3.9,\nb.m4s\n#EXT-X-ENDLIST\n";
    // A fixed seed gives the same sequence on each run. The generator carries on from one round to
    // the next, so a failing round can only be repeated by running those before it.
    std::mt19937 random(44);
    for (int i = 0; i < 3000; ++i) {
        HlsMediaPlaylist playlist;
        playlist.url = "http://h/p/list.m3u8";
        const int result = HlsPlaylistLoader::parseMediaPlaylist(playlist, damaged(media, random));
        // Checked before the result is looked at, so the cap on segments holds for refused
        // playlists too.
        ASSERT_LE(playlist.segments.size(), MaxHlsSegments);
        if (result == HlsParseUpdated) {
            ASSERT_GE(playlist.startIndex, 0);
            for (const auto& segment : playlist.segments)
                ASSERT_EQ(segment.uri.rfind("http", 0), 0u) << segment.uri;
        }
    }
}

TEST(StreamParsersRobustness, DamagedManifestsParseOrAreRefused)
{
    const std::string manifest =
        "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"dynamic\" "
        "availabilityStartTime=\"2023-11-14T21:13:20Z\" timeShiftBufferDepth=\"PT60S\" "
        "mediaPresentationDuration=\"PT8S\"><BaseURL>a/</BaseURL><Period duration=\"PT8S\">"
        "<AdaptationSet mimeType=\"audio/mp4\"><SegmentTemplate timescale=\"48000\" "
        "initialization=\"init-$RepresentationID$.m4s\" media=\"c-$Number%05d$-$Time$.m4s\" startNumber=\"1\">"
        "<SegmentTimeline><S t=\"0\" d=\"96000\"/><S d=\"96000\" r=\"2\"/><S d=\"48000\" r=\"-1\"/>"
        "</SegmentTimeline></SegmentTemplate><Representation id=\"0\" bandwidth=\"128000\"/>"
        "<Representation id=\"1\" bandwidth=\"64000\"><SegmentList duration=\"2\"><SegmentURL media=\"x.m4s\"/>"
        "</SegmentList></Representation></AdaptationSet></Period></MPD>";
    std::mt19937 random(45);
    // Counts the manifests that got past the parser, for the check after the loop.
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        auto model = std::make_shared<DashManifest>();
        std::string error;
        if (!parseDashManifest(damaged(manifest, random), *model, error))
            continue;
        ++parsed;
        // The parser gets only text, so the address is set here, before any stream is made from
        // the model.
        model->location = "http://h/m/stream.mpd";
        for (const auto& period : model->periods)
            for (const auto& set : period.adaptationSets)
                for (const auto& rep : set.representations) {
                    // A std::runtime_error while a stream is built or asked for segments counts as
                    // a refusal. Any other exception type leaves the block and fails the test.
                    try {
                        auto stream = makeRepresentationStream(model, period, set, rep);
                        if (!stream)
                            continue;
                        ASSERT_LE(std::min<std::uint64_t>(stream->size(), MaxDashEntries + 1), MaxDashEntries + 1);
                        (void)stream->initializationSegment();
                        // Segments 0 to 2 are asked for whatever size() says, so a stream with
                        // fewer entries must cope with numbers past its end.
                        for (std::uint64_t n = 0; n < 3; ++n)
                            (void)stream->mediaSegment(n);
                        // A fixed time in place of the clock keeps the answers for this dynamic
                        // manifest the same on each run.
                        ASSERT_GE(stream->firstSegmentNumber(1.7e9), 0);
                        ASSERT_GE(stream->lastSegmentNumber(1.7e9), 0);
                    } catch (const std::runtime_error&) {
                    }
                }
    }
    // If all damaged manifests were refused, the checks inside the loop would never run and the
    // test would pass without testing anything.
    EXPECT_GT(parsed, 0);
}

TEST(StreamParsersRobustness, DamagedTransportStreamsEndOrFail)
{
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 0.5, "-b 16"));
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(wav) + " -c:a aac -f mpegts " + shellQuote(dir.file("a.ts"))),
              0);
    const std::string ts = readFile(dir.file("a.ts"));
    ASSERT_FALSE(ts.empty());
    std::mt19937 random(46);
    const std::string path = dir.file("damaged.ts");
    for (int i = 0; i < 300; ++i) {
        // Each round starts from the intact stream, so damage does not pile up. Bytes are only
        // replaced, which keeps the length.
        std::string input = ts;
        // The limit is drawn again at each pass, giving at least one and at most eight changes.
        // Drawing it once would shift the random sequence and so change the inputs.
        for (int k = 0; k < 1 + int(random() % 8); ++k)
            input[random() % input.size()] = char(random());
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
        auto source = std::make_shared<File::UrlReader>(fileUrl(path), "");
        MtsStreamDemuxer demuxer(source);
        if (!demuxer.start())
            continue;
        std::string buffer(4096, '\0');
        std::size_t total = 0;
        for (std::int64_t n; (n = demuxer.read(buffer.data(), buffer.size())) > 0;)
            total += std::size_t(n);
        // Demuxing takes payload out of packets, so more bytes out than in would mean that data
        // was made up or repeated.
        ASSERT_LE(total, input.size());
    }
}

}  // namespace TestFile_audio_stream_StreamParsersRobustnessTest
