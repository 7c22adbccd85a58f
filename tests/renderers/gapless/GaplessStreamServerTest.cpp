// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/Semaphore.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace Corvelane::Renderers {
namespace TestFile_renderers_gapless_GaplessStreamServerTest {
namespace {

using Testing::fillSlot;
using Testing::readAll;
using Testing::SlotSpec;
using Testing::trackBytes;

// Exercises a gapless stream server from the outside: tests fill its two audio slots with known
// samples, have it serve them as one continuous file, and compare what comes back byte for byte.
// The usual path is to fill slot 0, mark it as playing, start the stream, take the file's id from
// the last entry of `loaded`, open a handle on that id and read through it. Slot 1 joins the file
// when it is preloaded. Work meant for the main thread waits in a process-wide queue, so a test
// sees client callbacks and seek answers after it runs that queue itself.
class GaplessServer : public ::testing::Test {
protected:
    // Also called in the middle of tests, once per case or scenario, to replace the client and
    // server so that ids, pause counts and slot records start fresh.
    void SetUp() override
    {
        client = std::make_shared<Testing::RecordingClient>();
        server = std::make_shared<Testing::TestServer>(client, nullptr);
    }
    // The queue is a singleton that outlives the fixture. Work left in it by one test would
    // otherwise run inside the next one.
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    // Slot 0 playing in a new file, slot 1 chained behind it when it fits.
    std::int64_t playTwo(const SlotSpec& first, const SlotSpec& second)
    {
        fillSlot(*server, 0, first);
        // The playing slot has to be set before the start: with -1 here `startStreaming` returns
        // true and there is no file to chain onto.
        server->playingSlot.store(0);
        EXPECT_FALSE(server->startStreaming());
        server->started = true;
        fillSlot(*server, 1, second);
        // Slot 1 is chained here, behind the bytes of slot 0. With 1000 stereo frames of 4 bytes
        // in slot 0 it starts at data byte 4000.
        server->preloadNextChunk(1);
        // The id of the file just started. Both slots carry it when the second one was chained.
        return server->loaded.back();
    }

    // Copies the bytes a slot contributes to the file, sized by the expected frames and not by the
    // loaded ones, so frames a loader wrote past the track's end stay out. For 1000 frames of 4
    // bytes that is 4000 bytes. The buffer must really hold that many, so don't call it on a slot
    // whose expected count was raised by hand.
    std::vector<std::uint8_t> dataOf(int slot) const
    {
        const Audio::TrackSlot& s = server->slotAt(slot);
        const auto n = static_cast<std::size_t>(s.framesExpected.load()) * s.blockAlign;
        return {s.buffer, s.buffer + n};
    }

    std::shared_ptr<Testing::RecordingClient> client;
    std::shared_ptr<Testing::TestServer> server;
};

// The stream is a temporary, destroyed at the end of its statement. The file is therefore flushed
// and closed before the path reaches another program.
std::string writeFile(const ::Corvelane::Testing::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The first vector is taken by value, so appending to it leaves the caller's data unchanged.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(GaplessServer, TrackIdsWrapAfter4094)
{
    // Starting just below the top shows the wrap in four claims. Ids run from 0 to 4094, so 4095
    // is not handed out, which agrees with the file name test refusing it.
    server->trackIdCounter.store(4093);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(server->claimTrack(0, 0).second);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4093, 4094, 0, 1}));
}

// The served file, read back by ffprobe and decoded by ffmpeg: two chained tracks come out as
// their exact concatenation, whatever the read sizes.
TEST_F(GaplessServer, ChainedTracksDecodeAsTheirConcatenation)
{
    // One container and the sample format expected inside it. The codec name is what ffprobe must
    // report, and the raw format is the headerless layout in which ffmpeg writes the same samples.
    struct Case {
        const char* name;
        ContainerKind kind;
        bool bigEndian;
        const char* codec;
        const char* rawFormat;
        std::uint16_t channels;
    };
    const std::vector<Case> cases = {
        {"wave", ContainerKind::wave, false, "pcm_s16le", "s16le", 2},
        {"aiff", ContainerKind::aiff, true, "pcm_s16be", "s16be", 2},
        {"wave mono", ContainerKind::wave, false, "pcm_s16le", "s16le", 1},
    };
    ::Corvelane::Testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each container, so no slot, id or container setting of the previous
        // case is left over.
        SetUp();
        server->containerKind = c.kind;
        // Frame counts and read size are chosen not to line up. In stereo WAVE the first track
        // ends at file byte 44 + 120004 = 120048, which is 1263 bytes into the sixteenth read of
        // 7919, so one read has to cross the seam; the odd read size also splits samples between
        // reads.
        SlotSpec first{.channels = c.channels, .frames = 30001, .track = 1, .bigEndian = c.bigEndian};
        SlotSpec second{.channels = c.channels, .frames = 20011, .track = 2, .bigEndian = c.bigEndian};
        const auto id = playTwo(first, second);
        // Without this check a second track left unchained would show up later as a puzzling size
        // difference.
        ASSERT_EQ(server->servedSlot(1).trackId, id);
        const auto handle = server->resetTrackState(id);
        const auto file = readAll(*server, handle, 7919);
        // The name contains container and channel count, so the mono WAVE does not overwrite the
        // stereo one.
        const auto path = writeFile(dir, std::string("served-") + std::to_string(static_cast<int>(c.kind)) +
                                             std::to_string(c.channels),
                                    file);

        // With the wrappers switched off ffprobe prints plain key=value lines, which the searches
        // below rely on.
        const auto probe = ::Corvelane::Testing::runPeer({"ffprobe", "-v", "error", "-show_entries",
                                                          "stream=codec_name,sample_rate,channels", "-of",
                                                          "default=noprint_wrappers=1", path});
        ASSERT_EQ(probe.exitStatus, 0) << probe.errors;
        EXPECT_NE(probe.output.find(std::string("codec_name=") + c.codec), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("sample_rate=44100"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("channels=" + std::to_string(c.channels)), std::string::npos) << probe.output;

        const std::string raw = dir.file("decoded.raw");
        // The output codec equals the one in the file, so decoding leaves the sample bytes as they
        // are and the raw output can be compared directly. The -y flag is needed because the cases
        // share one output name.
        const auto decode = ::Corvelane::Testing::runPeer(
            {"ffmpeg", "-v", "error", "-y", "-i", path, "-f", c.rawFormat, "-c:a", c.codec, raw});
        ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
        std::ifstream in(raw, std::ios::binary);
        const std::vector<std::uint8_t> decoded{std::istreambuf_iterator<char>(in), {}};
        const auto want = concat(dataOf(0), dataOf(1));
        // The size must be asserted before the comparison, since `std::equal` with three iterators
        // would run past the end of a shorter file. In stereo the data is (30001 + 20011) * 4 =
        // 200048 bytes, and the header comes on top.
        ASSERT_EQ(file.size(), want.size() + servedHeaderBytes(c.kind, false));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + static_cast<std::ptrdiff_t>(servedHeaderBytes(c.kind, false))));
        ASSERT_EQ(decoded.size(), want.size());
        EXPECT_TRUE(decoded == want);
    }
}

// curl asks for byte ranges of the served file, as a renderer does; a small stand-in for the
// web server calls the four served-file operations.
TEST_F(GaplessServer, CurlRangesReadTheServedBytes)
{
    const auto id = playTwo(SlotSpec{.frames = 100000, .track = 1}, SlotSpec{.frames = 3000, .track = 2});
    ::Corvelane::Testing::LoopbackHttpServer web([&](const ::Corvelane::Testing::LoopbackRequest& request) {
        // The reply follows the order a request takes: length and slot information first, then
        // open, seek, read and close.
        const auto length = server->servedFileLength(id);
        if (!length || !server->slotBufferForTrack(id))
            return ::Corvelane::Testing::LoopbackReply::make(404, "");
        const std::string range = request.headers.count("range") ? request.headers.at("range") : "";
        std::int64_t first = 0;
        std::int64_t last = 0;
        // Both ends of the range are required. An open range such as "bytes=0-" fills one field
        // and gets 416.
        if (std::sscanf(range.c_str(), "bytes=%ld-%ld", &first, &last) != 2)
            return ::Corvelane::Testing::LoopbackReply::make(416, "");
        // Each request opens its own handle, so the position set by one request does not disturb
        // another.
        const auto handle = server->resetTrackState(id);
        server->handleSeekRequest(handle, first, 0);
        std::string body;
        std::vector<std::uint8_t> chunk(4096);
        // Reads at most 4096 bytes at a time and asks for no more than the range still lacks.
        // Filled reads would cover the 200000 byte range in 49 rounds, the last one asking for
        // 3392.
        while (static_cast<std::int64_t>(body.size()) < last - first + 1) {
            const auto want = std::min<std::int64_t>(4096, last - first + 1 - static_cast<std::int64_t>(body.size()));
            const int n = server->serveAudio(handle, chunk.data(), static_cast<int>(want));
            // A read that brings nothing ends the body early instead of looping on. The header
            // below is built from the bytes collected, so it still describes the body that is
            // sent.
            if (n <= 0)
                break;
            body.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        }
        server->closeServedFile(handle);
        const std::string contentRange = "Content-Range: bytes " + std::to_string(first) + "-" +
                                         std::to_string(first + static_cast<std::int64_t>(body.size()) - 1) + "/" +
                                         std::to_string(*length) + "\r\n";
        return ::Corvelane::Testing::LoopbackReply::make(206, body, "audio/wav", contentRange);
    });
    const auto a = dataOf(0);
    const auto b = dataOf(1);
    const auto both = concat(a, b);
    struct Case {
        std::int64_t first;
        std::int64_t last;
    };
    // The header and the first samples; the middle of the first track; across the seam. (A
    // range starting within a second of a buffer start is snapped to it.)
    for (const auto& c : {Case{0, 4043}, Case{44 + 200000, 44 + 200999}, Case{44 + 210000, 44 + 409999}}) {
        // The three ranges cover 4044, 1000 and 200000 bytes. The last starts at data byte 210000
        // and crosses the seam at 400000, taking 190000 bytes from the first track and 10000 from
        // the second.
        const auto reply = ::Corvelane::Testing::runCurl(
            {"-r", std::to_string(c.first) + "-" + std::to_string(c.last), web.url("/corvelane/castAudio_" + std::to_string(id))});
        ASSERT_EQ(reply.status, 206) << c.first;
        ASSERT_EQ(reply.body.size(), static_cast<std::size_t>(c.last - c.first + 1)) << c.first;
        // The total is the announced length, 2147467304, and not the 412044 bytes that header and
        // both tracks really have.
        EXPECT_NE(reply.headers.find("/" + std::to_string(44 + 2147467260ll)), std::string::npos);
        // Turns file positions into data positions by taking off the 44 header bytes. For the
        // range 0-4043 the data starts at 0 and 44 bytes of the body are skipped, leaving 4000 to
        // compare; for a start of 200044 it is 200000 and nothing is skipped.
        const std::int64_t dataFrom = std::max<std::int64_t>(c.first - 44, 0);
        const auto body = reinterpret_cast<const std::uint8_t*>(reply.body.data()) + (c.first < 44 ? 44 - c.first : 0);
        EXPECT_TRUE(std::equal(both.begin() + dataFrom, both.begin() + (c.last - 44 + 1), body)) << c.first;
        if (c.first == 0) {
            EXPECT_EQ(reply.body.substr(0, 4), "RIFF");
        }
    }
}

TEST_F(GaplessServer, ServedDsdiffReadsAsDsd)
{
    // ffprobe refuses the data length a UPnP renderer announces (near 2^63); the receiver-sized
    // one shows the same header.
    server->dsdMaximum = 0x7FFFBFFF;
    // A frame is 2 bytes here, one per channel, so the file is 130 header bytes plus 56448 of
    // data.
    fillSlot(*server, 0, SlotSpec{.rate = 2822400, .frames = 28224, .dsd = true, .track = 5});
    server->playingSlot.store(0);
    server->startStreaming();
    server->slotAt(0).framesPlayed.store(0);
    const auto handle = server->resetTrackState(server->loaded.back());
    const auto file = readAll(*server, handle, 5000);
    ASSERT_EQ(file.size(), 130u + 28224u * 2);
    ::Corvelane::Testing::TempDir dir;
    const auto path = writeFile(dir, "served.dff", file);
    const auto probe = ::Corvelane::Testing::runPeer({"ffprobe", "-v", "error", "-show_entries",
                                                      "stream=codec_name,channels", "-of", "default=noprint_wrappers=1", path});
    ASSERT_EQ(probe.exitStatus, 0) << probe.errors;
    EXPECT_NE(probe.output.find("codec_name=dsd_msbf"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
}

TEST_F(GaplessServer, RendererJumpSeeksTheEngine)
{
    // Slot 0 holds its track from frame 44100 on (after an engine seek): the file still
    // starts with the track's frame 0.
    const auto id = playTwo(SlotSpec{.frames = 44100 * 2, .track = 1}, SlotSpec{.frames = 44100, .track = 2});
    {
        // The slot and file records are changed directly here, so the stream's lock is held as
        // long as they disagree with each other.
        std::lock_guard lock(server->streamMutex);
        server->slotAt(0).firstFrame = 44100;
        // Slot 0 now covers data bytes 176400 to 529200 of the file and slot 1 follows up to
        // 705600. Bytes before 176400 belong to slot 0's track but are not in its buffer.
        server->servedSlots[0].startByte = 44100 * 4;
        server->servedSlots[1].startByte = 44100 * 4 + 44100 * 8;
    }
    // A position in the data, the engine seeks that reading there must cause, and the number of
    // bytes the read returns.
    struct Case {
        const char* name;
        std::int64_t dataPosition;
        std::vector<std::int64_t> engineSeeks;
        int result;
    };
    // Byte 180400 lies in the buffer and is served. Byte 1000 is frame 1000 / 4 = 250 of the first
    // track, so the engine is asked for frame 250 and the read returns nothing. Byte 882000 is
    // past the end at 705600 and belongs to no track, so no seek is made.
    const std::vector<Case> cases = {
        {"inside the buffer: no seek", 44100 * 4 + 4000, {}, 100},
        {"before the buffer, in its track", 1000, {250}, 0},
        {"beyond both tracks of the file", 44100 * 20, {}, 0},
    };
    for (const auto& c : cases) {
        const auto handle = server->resetTrackState(id);
        server->handleSeekRequest(handle, 44 + c.dataPosition, 0);
        // The jump must stay where it was put. A position moved to a buffer start would turn the
        // case into a different one.
        ASSERT_EQ(server->readPosition(handle), std::optional<std::int64_t>(44 + c.dataPosition)) << c.name;
        // The cases share one server, so seeks recorded earlier are dropped before the read under
        // test.
        server->engineSeeks.clear();
        std::vector<std::uint8_t> got(100);
        EXPECT_EQ(server->serveAudio(handle, got.data(), 100), c.result) << c.name;
        EXPECT_EQ(server->engineSeeks, c.engineSeeks) << c.name;
    }
}

TEST_F(GaplessServer, ServedNamesCarryTheServersToken)
{
    const std::string token = server->fileToken;
    EXPECT_EQ(token.size(), 32u);
    // A second server made in the same way must have a different token, so names from one server
    // don't match on another.
    EXPECT_NE(token, std::make_shared<Testing::TestServer>(client, nullptr)->fileToken);
    const std::string name = server->servedFileName("castAudio_", 12, ".wav");
    EXPECT_EQ(name, "castAudio_12_" + token + ".wav");
    struct Case {
        std::string name;
        std::optional<std::int64_t> id;
    };
    std::string otherToken = token;
    // Changes one character and keeps the length at 32, so the refusal has to come from comparing
    // the token itself and not from its size. The choice between two letters guarantees a real
    // change.
    otherToken[5] = otherToken[5] == 'a' ? 'b' : 'a';
    // The extension may be missing, as the second name shows. Prefix, number and complete token
    // must fit: an absent, empty, altered or shortened token gives no id, nor does a number above
    // 4094 or one that isn't a number.
    const std::vector<Case> cases = {
        {name, 12},
        {"castAudio_4094_" + token, 4094},
        {"castAudio_12.wav", std::nullopt},
        {"castAudio_12_.wav", std::nullopt},
        {"castAudio_12_" + otherToken + ".wav", std::nullopt},
        {"castAudio_12_" + token.substr(1) + ".wav", std::nullopt},
        {"castAudio_4095_" + token, std::nullopt},
        {"castAudio_x_" + token, std::nullopt},
        {"gaplessAudio_12_" + token + ".wav", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server->trackIdForFileName("castAudio_", c.name), c.id) << c.name;
}

TEST_F(GaplessServer, FirstInformationRequestSignalsOncePerReset)
{
    fillSlot(*server, 0, SlotSpec{.frames = 1000});
    server->playingSlot.store(0);
    server->startStreaming();
    const auto id = server->loaded.back();
    EXPECT_TRUE(server->slotBufferForTrack(id).has_value());
    EXPECT_FALSE(server->slotBufferForTrack(id + 1).has_value());
    // Waiting zero milliseconds polls the signal and uses it up. The second poll must fail, since
    // the two requests above leave a single signal, the one for an unknown id adding none.
    EXPECT_TRUE(server->firstRequestSignal->wait(0));
    EXPECT_FALSE(server->firstRequestSignal->wait(0));
    // A new renderer: the served records start over, ids keep counting.
    server->resetStreamState(4);
    EXPECT_EQ(server->runState.load(), 4);
    EXPECT_EQ(server->servedSlot(0).lengthBytes, 0);
    // The answer doesn't matter here. What counts is that a request signals again after the reset.
    server->slotBufferForTrack(id);
    EXPECT_TRUE(server->firstRequestSignal->wait(0));
    // The counter is not part of what the reset clears. An id from before the reset is therefore
    // not given out again straight away.
    EXPECT_EQ(server->claimTrack(0, 0).second, id + 1);
}

TEST_F(GaplessServer, EngineSeekFromARequestThreadRunsOnTheMainThread)
{
    // No slot plays, so the engine answers its seek at once, on the main thread.
    server->realEngineSeek = true;
    server->playingSlot.store(-1);
    // -1 stands for no answer yet, which is the condition the main thread waits on. It is atomic
    // because another thread writes it.
    std::atomic<int> answer{-1};
    std::thread reader([&] { answer = server->seekEngineFromHere(100) ? 1 : 0; });
    // The test thread plays the main thread, so it has to run the queue before joining. Joining
    // first would leave the posted seek unanswered until the reader gives up.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.load() >= 0; }, std::chrono::seconds(30)));
    reader.join();
    EXPECT_EQ(answer.load(), 1);
    // A main thread that does not come: the read gives up instead of waiting for ever, and
    // the seek posted for it does no harm when it runs later.
    server->engineSeekTimeoutMs = 20;
    std::thread late([&] { answer = server->seekEngineFromHere(100) ? 1 : 0; });
    // Joined without running the queue, so the seek stays posted and the wait of 20 ms runs out.
    late.join();
    EXPECT_EQ(answer.load(), 0);
    // The server is dropped before the queue runs, so the late seek finds it gone and must cope
    // with that.
    server.reset();
    Dispatch::MainQueue::instance().runPending();
}

TEST_F(GaplessServer, AnnouncedLengthsAreWholeFrames)
{
    struct Case {
        const char* name;
        bool unbounded;
    };
    for (const auto& c : {Case{"bounded", false}, Case{"live", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        fillSlot(*server, 0, SlotSpec{.frames = 1000, .unbounded = c.unbounded});
        server->playingSlot.store(0);
        server->startStreaming();
        const auto id = server->loaded.back();
        // The file limit 0x7FFFBFFF is 2147467263 bytes. Rounded down to whole frames of 4 bytes
        // that gives 2147467260, for the track of known length and for the unbounded one alike.
        EXPECT_EQ(server->servedFileLength(id), std::optional<std::uint64_t>(44 + 2147467260ull));
        std::array<std::uint8_t, 44> header{};
        ASSERT_EQ(server->serveAudio(server->resetTrackState(id), header.data(), 44), 44);
        // The sizes are stored with the low byte first. The top byte is widened to unsigned before
        // the shift so that it cannot land in the sign bit of an int.
        const std::uint32_t dataSize = header[40] | header[41] << 8 | header[42] << 16 | static_cast<std::uint32_t>(header[43]) << 24;
        const std::uint32_t riffSize = header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
        EXPECT_EQ(dataSize, 2147467260u);
        // The RIFF size counts what follows its own field: the data plus 44 - 8 = 36 header bytes.
        EXPECT_EQ(riffSize, 2147467296u);
    }
}

TEST_F(GaplessServer, ReadCrossingIntoChainedSlotIsOneReply)
{
    // Slot 0's loader wrote a few frames past the track's end into the buffer's slack: they
    // are not part of the file.
    const auto id = playTwo(SlotSpec{.frames = 1000, .track = 1}, SlotSpec{.frames = 1000, .track = 2});
    // Loaded now exceeds expected, 1010 against 1000 frames. A read going by the loaded count
    // would send 40 bytes of slack before the second track.
    server->slotAt(0).framesLoaded.store(1010);
    const auto handle = server->resetTrackState(id);
    // Header and 3900 data bytes, which leaves 100 bytes of the first track for the next read.
    std::vector<std::uint8_t> lead(44 + 3900);
    ASSERT_EQ(server->serveAudio(handle, lead.data(), static_cast<int>(lead.size())), static_cast<int>(lead.size()));
    std::vector<std::uint8_t> got(400);
    // One call must return the last 100 bytes of slot 0 and the first 300 of slot 1. Stopping at
    // the seam would give a short answer of 100.
    ASSERT_EQ(server->serveAudio(handle, got.data(), 400), 400);
    const auto a = dataOf(0);
    const auto b = dataOf(1);
    std::vector<std::uint8_t> want(a.end() - 100, a.end());
    want.insert(want.end(), b.begin(), b.begin() + 300);
    EXPECT_TRUE(got == want);
    EXPECT_EQ(server->readPosition(handle), std::optional<std::int64_t>(44 + 4300));
}

TEST_F(GaplessServer, UnchainedSlotBelongsToNoFile)
{
    // Slot 1 was part of file `old`; a 96 kHz track arrives in it while 44.1 kHz plays.
    const auto old = playTwo(SlotSpec{.frames = 1000, .track = 1}, SlotSpec{.frames = 1000, .track = 2});
    ASSERT_EQ(server->servedSlot(1).trackId, old);
    // Slot 0 moves on to a new id. Once slot 1 is unchained as well, no record carries `old`,
    // which the lookup further down depends on.
    server->claimTrack(0, 0);
    fillSlot(*server, 1, SlotSpec{.rate = 96000, .frames = 1000, .track = 3});
    server->preloadNextChunk(1);
    const auto record = server->servedSlot(1);
    // An unchained slot has no file id and a marker in place of a start, so it cannot be taken for
    // a part of the file at some byte position.
    EXPECT_EQ(record.trackId, -1);
    EXPECT_EQ(record.startByte, kUnchainedStart);
    // The old file's information is not the new track's.
    EXPECT_FALSE(server->slotBufferForTrack(old).has_value());
    // Playing it starts a new file.
    server->streamRunning.store(true);
    // Loading a slot that has no file opens one for it. The entry in `newFiles` pairs the slot
    // with the new id, and the slot's record must then carry that id.
    server->loadSlot(1, [](bool) {});
    ASSERT_EQ(server->newFiles.size(), 1u);
    EXPECT_EQ(server->newFiles.back().first, 1);
    EXPECT_EQ(server->servedSlot(1).trackId, server->newFiles.back().second);
}

// The engine may announce the following track before the stream of the first has begun: the
// following track still joins the first one's file, which reads back as both, back to back.
// A following track of another format announced that early stays out of it.
TEST_F(GaplessServer, ATrackAnnouncedBeforeTheStreamBeganJoinsTheFile)
{
    fillSlot(*server, 0, SlotSpec{.frames = 3001, .track = 1});
    server->playingSlot.store(0);
    fillSlot(*server, 1, SlotSpec{.frames = 2003, .track = 2});
    // No file exists yet at this point, so the chaining has to be made good when the stream
    // starts.
    server->preloadNextChunk(1);
    EXPECT_FALSE(server->startStreaming());
    const auto id = server->loaded.back();
    EXPECT_EQ(server->servedSlot(1).trackId, id);
    // Slot 1 starts where slot 0 ends, at 3001 * 4 = 12004.
    EXPECT_EQ(server->servedSlot(1).startByte, server->servedSlot(0).lengthBytes);
    const auto handle = server->resetTrackState(id);
    const auto file = readAll(*server, handle, 4096);
    const auto want = concat(dataOf(0), dataOf(1));
    ASSERT_EQ(file.size(), want.size() + servedHeaderBytes(ContainerKind::wave, false));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + 44));

    SetUp();
    fillSlot(*server, 0, SlotSpec{.frames = 3001, .track = 1});
    server->playingSlot.store(0);
    // The rate differs from slot 0's 44100, and a file has one header for its whole content, so
    // this slot must stay out.
    fillSlot(*server, 1, SlotSpec{.rate = 96000, .frames = 2003, .track = 2});
    server->preloadNextChunk(1);
    EXPECT_FALSE(server->startStreaming());
    EXPECT_EQ(server->servedSlot(1).trackId, -1);
}

TEST_F(GaplessServer, SilencePaddingIsPartOfTheFile)
{
    struct Case {
        const char* name;
        bool dsd;
        std::uint8_t silence;
    };
    for (const auto& c : {Case{"pcm", false, 0x00}, Case{"dsd", true, 0xA5}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        server->padWithSilence = true;
        fillSlot(*server, 0, SlotSpec{.rate = c.dsd ? 2822400u : 44100u, .frames = 500, .dsd = c.dsd});
        server->playingSlot.store(0);
        server->startStreaming();
        const auto id = server->loaded.back();
        // The header is longer for DSD, so positions in the file are counted from a different data
        // start.
        const std::int64_t H = c.dsd ? 130 : 44;
        const auto handle = server->resetTrackState(id);
        // The whole track (500 frames of 2 bytes, or 4 for PCM) and its header in one read.
        const std::int64_t trackBytes = c.dsd ? 1000 : 2000;
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(H + trackBytes));
        ASSERT_EQ(server->serveAudio(handle, whole.data(), static_cast<int>(whole.size())), static_cast<int>(whole.size()));
        // Past the end: silence, and the position moves on with it.
        std::vector<std::uint8_t> got(600, 0x11);
        ASSERT_EQ(server->serveAudio(handle, got.data(), 600), 600);
        EXPECT_EQ(got, std::vector<std::uint8_t>(600, c.silence));
        EXPECT_EQ(server->readPosition(handle), std::optional<std::int64_t>(H + trackBytes + 600));
        EXPECT_TRUE(server->servedSlot(0).silencePadded);
        // A padded file takes no chained track.
        fillSlot(*server, 1, SlotSpec{.rate = c.dsd ? 2822400u : 44100u, .frames = 500, .dsd = c.dsd, .track = 4});
        // For PCM the second track would have to start at data byte 2000, but 600 bytes of silence
        // have already been sent from there on.
        server->preloadNextChunk(1);
        EXPECT_EQ(server->servedSlot(1).startByte, kUnchainedStart);
    }
}

TEST_F(GaplessServer, EachOpenFileHasItsOwnPosition)
{
    fillSlot(*server, 0, SlotSpec{.frames = 1000});
    server->playingSlot.store(0);
    server->startStreaming();
    const auto id = server->loaded.back();
    const auto first = server->resetTrackState(id);
    std::vector<std::uint8_t> got(100);
    ASSERT_EQ(server->serveAudio(first, got.data(), 100), 100);
    // Opening the same file again gives a second handle at 0 and leaves the first one at 100.
    const auto second = server->resetTrackState(id);
    EXPECT_EQ(server->readPosition(first), std::optional<std::int64_t>(100));
    EXPECT_EQ(server->readPosition(second), std::optional<std::int64_t>(0));
    server->closeServedFile(first);
    // A closed handle reads as the end of the file, with 0 bytes, while the other handle keeps
    // working.
    EXPECT_EQ(server->serveAudio(first, got.data(), 100), 0);
    EXPECT_EQ(server->serveAudio(second, got.data(), 44), 44);
}

TEST_F(GaplessServer, StarvedReadWhileLoadingGivesUp)
{
    // Loading runs but nothing comes: the read gives up after a bounded number of pauses.
    fillSlot(*server, 0, SlotSpec{.frames = 88200, .loadedFrames = 50000, .loading = true});
    server->playingSlot.store(0);
    server->startStreaming();
    const auto handle = server->resetTrackState(server->loaded.back());
    // The position is exactly where the loaded data ends, 50000 * 4 = 200000. It is also more than
    // one second (176400 bytes) into the buffer, so the seek does not snap back to data that is
    // there.
    ASSERT_TRUE(server->handleSeekRequest(handle, 44 + 200000, 0));
    std::vector<std::uint8_t> got(100);
    EXPECT_EQ(server->serveAudio(handle, got.data(), 100), 0);
    EXPECT_LE(server->waitSteps.load(), 30);
}

TEST_F(GaplessServer, ReadWaitsForLoadedData)
{
    fillSlot(*server, 0, SlotSpec{.frames = 44100, .loadedFrames = 0, .loading = true});
    server->playingSlot.store(0);
    server->startStreaming();
    const auto handle = server->resetTrackState(server->loaded.back());
    // Starts behind the header, because header bytes could be sent without waiting for the loader.
    ASSERT_TRUE(server->handleSeekRequest(handle, 44, 0));
    server->onWait = [&](int step) {
        if (step == 3)
            server->slotAt(0).framesLoaded.store(500);
    };
    std::vector<std::uint8_t> got(4000);
    // 500 frames arrive at the third pause and the read returns them, 500 * 4 = 2000 bytes,
    // instead of holding on for the 4000 asked for.
    EXPECT_EQ(server->serveAudio(handle, got.data(), 4000), 2000);
    const auto a = dataOf(0);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2000, a.begin()));
}

TEST_F(GaplessServer, AReadFindingEveryWaitingPlaceTakenAnswersWithWhatThereIs)
{
    // One place, taken by another read: this one sends what is loaded without a pause.
    server->waitingReads = std::make_shared<WaitingReads>(1);
    fillSlot(*server, 0, SlotSpec{.frames = 44100, .loadedFrames = 500, .loading = true});
    server->playingSlot.store(0);
    server->startStreaming();
    const auto handle = server->resetTrackState(server->loaded.back());
    ASSERT_TRUE(server->handleSeekRequest(handle, 44, 0));
    // The test takes the place itself, standing in for the other read. It must give it back with
    // `leave`.
    ASSERT_TRUE(server->waitingReads->tryEnter());
    std::vector<std::uint8_t> got(4000);
    EXPECT_EQ(server->serveAudio(handle, got.data(), 4000), 2000);
    EXPECT_EQ(server->waitSteps.load(), 0);
    // Nothing is left to send and there is no place to wait in, so the answer is 0 at once even
    // though loading goes on.
    EXPECT_EQ(server->serveAudio(handle, got.data(), 4000), 0);
    EXPECT_EQ(server->waitSteps.load(), 0);
    // Once the place is free a read waits again, and gives the place back when it returns.
    server->waitingReads->leave();
    server->onWait = [&](int step) {
        EXPECT_EQ(server->waitingReads->waiting(), 1);
        if (step == 2)
            server->slotAt(0).framesLoaded.store(1000);
    };
    // The 500 frames added at the second pause are exactly the 2000 bytes asked for. Pauses count
    // from 1, so the total is 2.
    EXPECT_EQ(server->serveAudio(handle, got.data(), 2000), 2000);
    EXPECT_EQ(server->waitSteps.load(), 2);
    EXPECT_EQ(server->waitingReads->waiting(), 0);
}

TEST_F(GaplessServer, StopEndsAWaitingRead)
{
    // The server's own pauses: a read waiting for a stalled loader ends when serving stops.
    auto real = std::make_shared<Testing::TestServer>(client, nullptr);
    real->realWaits = true;
    fillSlot(*real, 0, SlotSpec{.frames = 44100, .loadedFrames = 0, .loading = true});
    real->playingSlot.store(0);
    real->startStreaming();
    const auto handle = real->resetTrackState(real->loaded.back());
    real->handleSeekRequest(handle, 44, 0);
    // A value the read is not expected to return, so a result that was not set can be told from 0.
    // A plain int is enough because it is read after the join.
    int result = -2;
    std::thread reader([&] {
        std::vector<std::uint8_t> got(100);
        result = real->serveAudio(handle, got.data(), 100);
    });
    // The stop may come before the read has begun or while it pauses. Both must end in 0, and a
    // read that missed the stop would keep the join below waiting.
    real->stopServing();
    reader.join();
    EXPECT_EQ(result, 0);
}

TEST_F(GaplessServer, ServeAheadLimitEndsARead)
{
    // Ten seconds ahead of a play point at five seconds: data position 15 s is the end.
    fillSlot(*server, 0, SlotSpec{.frames = 44100 * 20});
    server->playingSlot.store(0);
    server->startStreaming();
    server->slotAt(0).framesPlayed.store(5 * 44100);
    const auto handle = server->resetTrackState(server->loaded.back());
    // 15 seconds of 176400 bytes, so data byte 2646000. The read below starts 100 bytes before it
    // and gets those 100 of the 1000 it asks for.
    const std::int64_t limit = 15 * 44100 * 4;
    ASSERT_TRUE(server->handleSeekRequest(handle, 44 + limit - 100, 0));
    std::vector<std::uint8_t> got(1000);
    EXPECT_EQ(server->serveAudio(handle, got.data(), 1000), 100);
    EXPECT_EQ(server->serveAudio(handle, got.data(), 1000), 0);
    const auto results = server->readResultsCopy();
    ASSERT_FALSE(results.empty());
    // The last recorded result carries the play point in frames, 5 * 44100 = 220500.
    EXPECT_EQ(results.back(), std::make_pair(true, std::int64_t{5 * 44100}));
}

// A renderer that plays on while its play point goes unheard (an answer late, its connection
// being made again) is held at the limit until the point moves, and served then; one that does
// not is answered with nothing after two pauses, as is one whose point never moves.
TEST_F(GaplessServer, AReadAtTheLimitOfARendererPlayingOnUnheardWaitsForItsPlayPoint)
{
    // What the renderer does, and what the read at the limit must then return and how many pauses
    // it may take.
    struct Case {
        const char* name;
        bool playsOn;
        // The pause after which the play point moves one second on; 0 for never.
        int movesAt;
        int served;
        int pauses;
    };
    // In the second case the point would move at pause 6, but the read gives up after 2 and
    // doesn't get that far. In the third, 0 matches no pause because they count from 1, and the
    // wait ends after 22.
    const std::vector<Case> cases = {
        {"heard again after three seconds", true, 6, 1000, 6},
        {"a renderer that does not play on", false, 6, 0, 2},
        {"never heard again", true, 0, 0, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_shared<Testing::RecordingClient>();
        server = std::make_shared<Testing::TestServer>(client, nullptr);
        fillSlot(*server, 0, SlotSpec{.frames = 44100 * 20});
        server->playingSlot.store(0);
        server->startStreaming();
        server->slotAt(0).framesPlayed.store(5 * 44100);
        server->playsOn = c.playsOn;
        server->onWait = [&](int step) {
            // With the play point at 6 seconds the limit moves to 16, which opens another 176400
            // bytes, so the 1000 asked for are served in full.
            if (step == c.movesAt) server->slotAt(0).framesPlayed.store(6 * 44100);
        };
        const auto handle = server->resetTrackState(server->loaded.back());
        // Exactly at the limit, so nothing can be sent until the play point moves.
        ASSERT_TRUE(server->handleSeekRequest(handle, 44 + 15 * 44100 * 4, 0));
        std::vector<std::uint8_t> got(1000);
        EXPECT_EQ(server->serveAudio(handle, got.data(), 1000), c.served);
        EXPECT_EQ(server->waitSteps.load(), c.pauses);
        // However the wait ends, the read must give its place back.
        EXPECT_EQ(server->waitingReads->waiting(), 0);
    }
}

TEST_F(GaplessServer, SeekSnapsToABufferStart)
{
    playTwo(SlotSpec{.frames = 88200, .track = 1}, SlotSpec{.frames = 1000, .track = 2});
    const std::int64_t start1 = server->servedSlot(1).startByte;
    ASSERT_EQ(start1, 88200 * 4);
    const auto handle = server->resetTrackState(server->loaded.back());
    // File positions; the data begins behind the 44 header bytes, which no snap lands in.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {44 + start1 + 1000, 44 + start1}, {44 + start1 + 1002, 44 + start1 + 2}, {44 + start1 - 3, 44 + start1 + 1},
        {44, 44}, {44 + 1000, 44}, {44 + 176400, 44 + 176400}};
    for (const auto& [offset, expected] : cases) {
        server->handleSeekRequest(handle, offset, 0);
        EXPECT_EQ(server->readPosition(handle), std::optional<std::int64_t>(expected)) << offset;
    }
    // A handle that was not opened is refused.
    EXPECT_FALSE(server->handleSeekRequest(handle + 100, 0, 0));
}

TEST_F(GaplessServer, LengthChangesMoveTheChainedSlot)
{
    playTwo(SlotSpec{.frames = 1000, .track = 1}, SlotSpec{.frames = 1000, .track = 2});
    EXPECT_EQ(server->servedSlot(1).startByte, 4000);
    server->updateSlotLength(0, 2000);
    EXPECT_EQ(server->servedSlot(0).lengthBytes, 8000);
    EXPECT_EQ(server->servedSlot(1).startByte, 8000);
    // Reporting the same length again must change nothing. The start is derived from the length
    // and is not moved on by each report.
    server->updateSlotLength(0, 2000);
    EXPECT_EQ(server->servedSlot(1).startByte, 8000);
}

// A slot whose loading ends short of the length it was served with (a track cut short): its
// part of the file and the slot chained behind it follow the loading's report; the report of
// a loader the slot no longer holds changes nothing.
TEST_F(GaplessServer, AServedSlotFollowsTheLengthItsLoadingEndsWith)
{
    playTwo(SlotSpec{.frames = 1000, .track = 1}, SlotSpec{.frames = 1000, .track = 2});
    ASSERT_EQ(server->servedSlot(1).startByte, 4000);
    // Holding the loader here keeps its listener usable after the slot has been given another one.
    const auto first = std::dynamic_pointer_cast<Testing::FormatOnlyLoader>(server->slotAt(0).loader.load());
    ASSERT_TRUE(first && first->lengthListener);
    // The expected count must be set before the listener runs, because the report follows what the
    // slot holds: 600 * 4 = 2400 bytes, which is also the new start of slot 1.
    server->slotAt(0).framesExpected.store(600);
    first->lengthListener(0);
    EXPECT_EQ(server->servedSlot(0).lengthBytes, 2400);
    EXPECT_EQ(server->servedSlot(1).startByte, 2400);

    const auto stale = first->lengthListener;
    // Refilling gives the slot a new loader, which makes the copied listener outdated. Had its
    // report counted, the length would be 100 * 4 = 400.
    fillSlot(*server, 0, SlotSpec{.frames = 1000, .track = 3});
    server->slotAt(0).framesExpected.store(100);
    stale(0);
    EXPECT_EQ(server->servedSlot(0).lengthBytes, 2400);
}

TEST_F(GaplessServer, TrackTooLongForTheFileIsNotChained)
{
    // 3 h 23 min of 16-bit stereo no longer fits behind a first track in 0x7FFFBFFF bytes.
    fillSlot(*server, 0, SlotSpec{.frames = 1000});
    server->playingSlot.store(0);
    server->startStreaming();
    server->started = true;
    fillSlot(*server, 1, SlotSpec{.frames = 1000, .track = 2});
    // By itself this track would just fit, with 2147467260 bytes. Behind the 4000 bytes of slot 0
    // it ends at 2147471260, above the limit of 2147467263. The count alone is raised and the
    // buffer stays small.
    server->slotAt(1).framesExpected.store(0x7FFFBFFF / 4);
    server->preloadNextChunk(1);
    EXPECT_EQ(server->servedSlot(1).startByte, kUnchainedStart);
}

TEST_F(GaplessServer, PlayTimeDrivesTheController)
{
    const auto id = playTwo(SlotSpec{.frames = 44100 * 3, .track = 1}, SlotSpec{.frames = 44100, .track = 2});
    // A time reported for a different id is refused with -1 and must not move the play point.
    EXPECT_EQ(server->onPlayTime(1.0, id + 1), -1);
    EXPECT_EQ(server->onPlayTime(1.0, id), 1);
    EXPECT_EQ(server->slotAt(0).framesPlayed.load(), 44100);
    // At 2.5 of 3 seconds the slot is reported as finished, before its real end. The refresh list
    // keeps the single entry from the first report.
    EXPECT_EQ(server->onPlayTime(2.5, id), 1);
    // The client hears of both reports through the main queue, so its lists are checked after the
    // queue has run.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(client->refreshed, (std::vector<std::int64_t>{44100}));
    EXPECT_EQ(client->finished, (std::vector<int>{0}));
    EXPECT_TRUE(server->streamRunning.load());
    // The chained slot continues in the same file.
    server->loadSlot(1, [](bool ok) { EXPECT_TRUE(ok); });
    EXPECT_TRUE(server->newFiles.empty());
}

TEST_F(GaplessServer, SeeksRestartOrMoveTheRenderer)
{
    fillSlot(*server, 0, SlotSpec{.frames = 44100 * 20});
    server->playingSlot.store(0);
    server->startStreaming();
    std::vector<std::pair<bool, std::int64_t>> answers;
    // A target inside the first second restarts: a new file is opened, the engine goes to frame 0,
    // and the answer reports frame 0 and not 20000.
    server->seek(20000, [&](bool ok, std::int64_t frame) { answers.emplace_back(ok, frame); });
    ASSERT_EQ(server->newFiles.size(), 1u);
    EXPECT_EQ(server->engineSeeks, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(server->servedSlot(0).trackId, server->newFiles.back().second);
    // A target further in stays in the file and moves the renderer. The frame becomes a time,
    // 441000 / 44100 = 10 seconds.
    server->seek(441000, [&](bool ok, std::int64_t frame) { answers.emplace_back(ok, frame); });
    ASSERT_EQ(server->seekSeconds.size(), 1u);
    EXPECT_DOUBLE_EQ(server->seekSeconds.back(), 10.0);
    // Both answers are delivered through the main queue, in the order of the seeks.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(answers, (std::vector<std::pair<bool, std::int64_t>>{{true, 0}, {true, 441000}}));
}

TEST_F(GaplessServer, StreamStartOrFailure)
{
    fillSlot(*server, 0, SlotSpec{.frames = 1000});
    server->playingSlot.store(0);
    EXPECT_FALSE(server->startStreaming());
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(client->startedCalls, 1);
    EXPECT_EQ(client->masks, (std::vector<int>{63}));
    EXPECT_EQ(server->polls, 1);
    // From here on loading at the renderer fails. The second start must then end in a stop, which
    // is counted once the queue has run.
    server->loadSucceeds = false;
    server->startStreaming();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(server->stops, 1);
    server->playingSlot.store(-1);
    // With no slot playing there is nothing to serve, and the call says so by returning true.
    EXPECT_TRUE(server->startStreaming());
}

}  // namespace
}  // namespace TestFile_renderers_gapless_GaplessStreamServerTest
}  // namespace Corvelane::Renderers
