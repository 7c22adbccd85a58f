// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-stream demultiplexer: ffmpeg's TS gives the bytes ffmpeg's own demuxer copies
// out as ADTS; damaged or unusual streams (a long adaptation field, a PES without a length,
// no PAT, packets of other PIDs between the tables and the audio, a video stream listed
// first, a PES cut short) fail clearly or are read past.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "audio/stream/MtsStreamDemuxer.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_MtsStreamDemuxerTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

constexpr std::size_t Packet = 188;

int pidOf(const std::string& ts, std::size_t packet)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(ts.data() + packet * Packet);
    return ((p[1] & 0x1F) << 8) | p[2];
}

bool unitStart(const std::string& ts, std::size_t packet)
{
    return (std::uint8_t(ts[packet * Packet + 1]) & 0x40) != 0;
}

// A null packet (PID 0x1FFF).
std::string nullPacket()
{
    std::string p(Packet, char(0xFF));
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = char(0xFF);
    p[3] = 0x10;
    return p;
}

struct Demuxed {
    bool started = false;
    std::string bytes;
    bool failed = false;
    std::string mimeType;
};

Demuxed demux(TempDir& dir, const std::string& ts)
{
    const std::string path = dir.file("in.ts");
    std::ofstream(path, std::ios::binary) << ts;
    auto source = std::make_shared<File::UrlReader>(fileUrl(path), "");
    MtsStreamDemuxer demuxer(source);
    Demuxed out;
    out.started = demuxer.start();
    out.mimeType = demuxer.mimeType();
    if (!out.started)
        return out;
    std::string buffer(3000, '\0');
    for (;;) {
        const std::int64_t n = demuxer.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.failed = true;
            break;
        }
        if (n == 0)
            break;
        out.bytes.append(buffer, 0, std::size_t(n));
    }
    return out;
}

class TransportStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Encoded from the kept tone, and the peer's copy of it kept too: every test of the
        // suite starts from the same stream, made once for the build folder.
        tone = cachedFixtureFile(soxToneRecipe(44100, 2, 3.0, "-b 16"), ".wav");
        ASSERT_FALSE(tone.empty());
        const std::string kept =
            cachedFixtureFile("ffmpeg -v error -y -i " + shellQuote(tone) + " -c:a aac -b:a 128k -f mpegts {out}", ".ts");
        ASSERT_FALSE(kept.empty());
        ts = readFile(kept);
        ASSERT_EQ(ts.size() % Packet, 0u);
        reference = peerAdts(kept);
        ASSERT_FALSE(reference.empty());
        for (std::size_t i = 0; i < ts.size() / Packet; ++i)
            if (pidOf(ts, i) == 0x100 && firstAudio == SIZE_MAX)
                firstAudio = i;
        ASSERT_NE(firstAudio, SIZE_MAX);
    }

    // What ffmpeg's demuxer copies out of the stream at `path`, kept for the build folder under
    // the stream's path: only a kept stream, whose bytes never change, may be passed.
    std::string peerAdts(const std::string& path)
    {
        const std::string out = dir.file("peer.aac");
        if (makeFixtureFile(out, "ffmpeg -v error -y -i " + shellQuote(path) + " -map 0:a -c copy -f adts {out}") != 0)
            return {};
        return readFile(out);
    }

    TempDir dir;
    std::string tone;
    std::string ts;
    std::string reference;
    std::size_t firstAudio = SIZE_MAX;
};

}  // namespace

TEST_F(TransportStream, TheAudioIsTheAdtsStreamFfmpegCopiesOut)
{
    // ffmpeg begins with a service description (PID 0x11) before its PAT.
    EXPECT_EQ(pidOf(ts, 0), 0x11);
    const Demuxed out = demux(dir, ts);
    ASSERT_TRUE(out.started);
    EXPECT_EQ(out.mimeType, "audio/aac");
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(sameBytes(out.bytes, reference));
    // Several segments back to back: their tables are read again, not delivered.
    const Demuxed twice = demux(dir, ts + ts);
    EXPECT_TRUE(sameBytes(twice.bytes, reference + reference));
}

TEST_F(TransportStream, DamagedAndUnusualStreams)
{
    struct Case {
        const char* name;
        std::function<std::string(std::string)> change;
        bool starts;
        bool fails;
        // The bytes expected: the reference, or (for -1) not checked.
        bool sameAsReference;
    };
    const std::size_t audio = firstAudio;
    const std::vector<Case> cases = {
        {"an adaptation field of 255 bytes with a payload",
         [&](std::string t) {
             t[audio * Packet + 3] = char(std::uint8_t(t[audio * Packet + 3]) | 0x30);
             t[audio * Packet + 4] = char(255);
             return t;
         },
         true, true, false},
        {"an audio PES without a length is refused",
         [&](std::string t) {
             for (std::size_t i = 0; i < t.size() / Packet; ++i) {
                 if (pidOf(t, i) != 0x100 || !unitStart(t, i))
                     continue;
                 std::size_t at = i * Packet + 4;
                 if (std::uint8_t(t[i * Packet + 3]) & 0x20)
                     at += 1 + std::uint8_t(t[at]);
                 t[at + 4] = 0;
                 t[at + 5] = 0;
             }
             return t;
         },
         true, true, false},
        {"no PAT",
         [&](std::string t) {
             std::string out;
             for (std::size_t i = 0; i < t.size() / Packet; ++i)
                 out += pidOf(t, i) == 0 ? nullPacket() : t.substr(i * Packet, Packet);
             return out;
         },
         false, false, false},
        {"null and service packets between the tables and the audio",
         [&](std::string t) {
             const std::string sdt = t.substr(0, Packet);
             return t.substr(0, audio * Packet) + nullPacket() + sdt + nullPacket() + t.substr(audio * Packet);
         },
         true, false, true},
        {"a stream cut inside a packet fails after what came",
         [&](std::string t) { return t.substr(0, t.size() - 100); }, true, true, false},
        {"lost sync",
         [&](std::string t) {
             t[(audio + 3) * Packet] = 0x46;
             return t;
         },
         true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Demuxed out = demux(dir, c.change(ts));
        EXPECT_EQ(out.started, c.starts);
        if (!out.started)
            continue;
        EXPECT_EQ(out.failed, c.fails);
        if (c.sameAsReference) {
            EXPECT_TRUE(sameBytes(out.bytes, reference));
        }
    }
}

TEST_F(TransportStream, APesCutShortEndsWhereTheNextBegins)
{
    // Drop one continuation packet of an audio PES: the bytes of the others all come.
    std::size_t dropped = SIZE_MAX;
    for (std::size_t i = firstAudio + 1; i < ts.size() / Packet; ++i)
        if (pidOf(ts, i) == 0x100 && !unitStart(ts, i) && !(std::uint8_t(ts[i * Packet + 3]) & 0x20)) {
            dropped = i;
            break;
        }
    ASSERT_NE(dropped, SIZE_MAX);
    const std::string cut = ts.substr(0, dropped * Packet) + ts.substr((dropped + 1) * Packet);
    const Demuxed out = demux(dir, cut);
    ASSERT_TRUE(out.started);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.bytes.size(), reference.size() - (Packet - 4));
}

// The program's first stream is the one read: video listed first is refused, though audio
// follows it; the same audio listed first plays.
TEST_F(TransportStream, AVideoStreamListedFirstIsRefused)
{
    struct Case {
        const char* maps;
        bool starts;
    };
    for (const Case& c : {Case{"-map 0:v -map 1:a", false}, Case{"-map 1:a -map 0:v", true}}) {
        SCOPED_TRACE(c.maps);
        const std::string av = cachedFixtureFile("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -i " +
                                                     shellQuote(tone) + " " + c.maps +
                                                     " -c:v mpeg2video -c:a aac -b:a 128k -f mpegts {out}",
                                                 ".ts");
        ASSERT_FALSE(av.empty());
        const Demuxed out = demux(dir, readFile(av));
        ASSERT_EQ(out.started, c.starts);
        if (!c.starts) {
            EXPECT_EQ(out.mimeType, "");
            continue;
        }
        EXPECT_EQ(out.mimeType, "audio/aac");
        EXPECT_FALSE(out.failed);
        EXPECT_TRUE(sameBytes(out.bytes, peerAdts(av)));
    }
}

TEST_F(TransportStream, MpegAudioIsNamedAsSuch)
{
    const std::string mp2 = dir.file("b.ts");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(tone) + " -c:a mp2 -f mpegts " +
                         shellQuote(mp2)),
              0);
    const Demuxed out = demux(dir, readFile(mp2));
    ASSERT_TRUE(out.started);
    EXPECT_EQ(out.mimeType, "audio/mpeg");
}

}  // namespace TestFile_audio_stream_MtsStreamDemuxerTest
