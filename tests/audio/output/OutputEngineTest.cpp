// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/output/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_OutputEngineTest {
namespace {

std::string gen(std::uint32_t track, std::int64_t frames, std::uint32_t rate, int bits, const std::string& extra = "")
{
    return "gen:" + std::to_string(track) + ":" + std::to_string(frames) + ":" + std::to_string(rate) + ":" +
           std::to_string(bits) + extra;
}

bool allBytes(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to, std::uint8_t value)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
                       [value](std::uint8_t b) { return b == value; });
}

// Runs cycles one at a time; when the playing slot ends, the next slot is made the playing
// one as the controller does on the end-of-slot notice. The notices are counted before the
// cycle: the cycle's own pumping of the main queue may already deliver the notice it causes.
void playThrough(EngineHarness& h, std::size_t count, bool advance = true)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t seen = h.client->finishedSlots.size();
        h.cycles(1);
        if (h.output->slotFinished.exchange(false)) {
            Dispatch::MainQueue::instance().runUntil([&] { return h.client->finishedSlots.size() > seen; },
                                                     std::chrono::seconds(10));
            const int finished = h.client->finishedSlots.back();
            if (advance && h.output->slotAt(finished ^ 1).loader) {
                h.output->playSlot(finished ^ 1, [](bool) {});
                h.output->unloadSlot(finished);
            }
            h.pump();
        }
    }
}

struct BitExactCase {
    const char* name;
    FormatSpec format;
    std::uint32_t rate;
};

TEST(OutputEngine, PlaysGeneratedPcmBitExact)
{
    const std::vector<BitExactCase> cases = {
        {"16-bit 44.1 kHz", {16, 16, false}, 44100},     {"16-bit 96 kHz", {16, 16, false}, 96000},
        {"24-bit packed 48 kHz", {24, 24, false}, 48000}, {"24 in 32 192 kHz", {32, 24, false}, 192000},
        {"32-bit 384 kHz", {32, 32, false}, 384000},     {"32-bit 44.1 kHz", {32, 32, false}, 44100},
        {"float 88.2 kHz", {32, 32, true}, 88200},        {"float 384 kHz", {32, 32, true}, 384000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(makeDeviceDescription({c.format}, {44100, 48000, 88200, 96000, 192000, 384000}));
        const std::int64_t frames = 5000;
        h.startWith(gen(1, frames, c.rate, c.format.valid, c.format.isFloat ? ":float" : ""));
        playThrough(h, 12);
        const auto& loader = *h.loaders.at(1);
        const auto expected = loader.bytes(0, frames);
        const auto got = h.recorded(c.rate);
        ASSERT_GE(got.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        EXPECT_TRUE(allBytes(got, expected.size(), got.size(), 0)) << "silence after the end, never stale samples";
        EXPECT_EQ(loader.format().bitsPerSample, c.format.container);
        EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0});
    }
}

TEST(OutputEngine, AChangeOfRateInsideATrackSwitchesTheDeviceWhereItFalls)
{
    // A stream whose later part is at 48 kHz: where the device can play that rate, the frames
    // before the change reach it at 44.1 kHz and those after at 48 kHz, every one bit for bit,
    // as a next track of that rate would; a device without the rate, or a sound server held
    // at its running rate, refuses the change, and the source converts instead.
    struct Case {
        const char* name;
        std::int64_t at;
        std::vector<std::uint32_t> rates;
        bool soundServer;
        bool followed;
        bool direct = false;
    };
    const std::vector<Case> cases = {
        {"inside a cycle", 1700, {44100, 48000}, false, true},
        {"on a cycle's edge", 2048, {44100, 48000}, false, true},
        {"in direct mode", 1700, {44100, 48000}, false, true, true},
        {"a device without the rate", 1700, {44100}, false, false},
        {"a sound server", 1700, {44100, 48000}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(makeDeviceDescription({{32, 24, false}}, c.rates), {}, c.direct);
        h.hardware->device(h.deviceId).soundServer = c.soundServer;
        const std::int64_t frames = 5000;
        h.startWith(gen(1, frames, 44100, 24, ":manual"));
        auto& loader = *h.loaders.at(1);
        loader.rateChangeAt = c.at;
        loader.rateChangeTo = 48000;
        loader.deliver(frames);
        ASSERT_TRUE(loader.rateFollowed.has_value());
        EXPECT_EQ(*loader.rateFollowed, c.followed);
        if (c.followed) {
            // Up to the cycle that reaches the change, then until the device runs at the new
            // rate: the notice comes through the notifier thread, and a cycle's own pumping of
            // the main queue may already have carried the switch out.
            const auto switching = [&] { return (h.output->stateWord.load() & CoreAudioOutput::rateChange) != 0; };
            const auto switched = [&] { return !switching() && h.hardware->device(h.deviceId).rate == 48000u; };
            for (int i = 0; i < 20 && !switching() && !switched(); ++i)
                h.cycles(1);
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(switched, std::chrono::seconds(10)));
        }
        playThrough(h, 30);
        const auto before = loader.bytes(0, c.at);
        const auto after = loader.bytes(c.at, frames - c.at);
        const auto at44 = h.recorded(44100);
        const auto at48 = h.recorded(48000);
        EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0}) << "one track, ended once";
        EXPECT_EQ(h.client->trackChanges, 1);
        if (!c.followed) {
            EXPECT_TRUE(at48.empty());
            auto whole = before;
            whole.insert(whole.end(), after.begin(), after.end());
            ASSERT_GE(at44.size(), whole.size());
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), at44.begin()));
            continue;
        }
        ASSERT_GE(at44.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), at44.begin()));
        EXPECT_TRUE(allBytes(at44, before.size(), at44.size(), 0)) << "nothing of the 48 kHz part at 44.1 kHz";
        // The switch's silence, then the rest of the track from its first frame at the new rate.
        const auto start = std::search(at48.begin(), at48.end(), after.begin(), after.end());
        ASSERT_NE(start, at48.end());
        EXPECT_TRUE(allBytes(at48, 0, std::size_t(start - at48.begin()), 0));
        EXPECT_TRUE(allBytes(at48, std::size_t(start - at48.begin()) + after.size(), at48.size(), 0));
        EXPECT_EQ(h.hardware->device(h.deviceId).rate, 48000u);
        // The position goes on in seconds across the switch: each part counts at its own rate.
        const TrackSlot& slot = h.output->slotAt(0);
        EXPECT_NEAR(double(slot.firstFrame + slot.framesPlayed.load()) / h.output->outputSampleRate,
                    double(c.at) / 44100 + double(frames - c.at) / 48000, 1.0 / 44100);
        ASSERT_FALSE(h.client->playingRates.empty());
        EXPECT_EQ(h.client->playingRates.back(), 48000u);
    }
}

TEST(OutputEngine, PlaysNativeDsdInItsContainers)
{
    struct Case {
        const char* name;
        std::uint16_t unitBits;
        std::uint32_t flags;
    };
    const std::vector<Case> cases = {{"bytes", 8, StreamFormat::bigEndian},
                                     {"16-bit little-endian", 16, 0},
                                     {"32-bit big-endian", 32, StreamFormat::bigEndian}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = makeDeviceDescription({{32, 32, false}}, {44100, 2822400});
        auto& formats = d.streams[0].virtualFormats;
        formats.erase(std::remove_if(formats.begin(), formats.end(), [](const StreamFormat& f) { return f.sampleRate != 44100; }),
                      formats.end());
        formats.push_back(StreamFormat::makeDsd(2822400, 2, c.unitBits, StreamFormat::nonMixable | c.flags));
        d.streams[0].physicalFormats = formats;
        EngineHarness h(d);
        const std::int64_t frames = 2822400 / 50;  // 20 ms, whole containers
        h.startWith(gen(9, frames, 2822400, 1));
        playThrough(h, 40);
        const auto expected = h.loaders.at(9)->bytes(0, frames);
        const auto got = h.recorded(2822400);
        ASSERT_GE(got.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        EXPECT_TRUE(allBytes(got, expected.size(), got.size(), 0xA5)) << "DSD idle after the end";
        EXPECT_TRUE(h.hardware->device(h.deviceId).format.isNativeDsd());
        EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0});
    }
}

TEST(OutputEngine, SameFormatTracksPlayWithoutGapOrOverlap)
{
    EngineHarness h(makeDeviceDescription({{32, 24, false}}, {44100, 96000}));
    h.startWith(gen(1, 3000, 44100, 24));
    ASSERT_TRUE(h.output->loadFile(OutputTrackItem(gen(2, 4100, 44100, 24)), 1, false));
    playThrough(h, 20);
    auto expected = h.loaders.at(1)->bytes(0, 3000);
    const auto b = h.loaders.at(2)->bytes(0, 4100);
    expected.insert(expected.end(), b.begin(), b.end());
    const auto got = h.recorded();
    ASSERT_GE(got.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_TRUE(allBytes(got, expected.size(), got.size(), 0));
    EXPECT_EQ(h.client->finishedSlots, (std::vector<int>{0, 1}));
}

TEST(OutputEngine, AnotherRateSwitchesTheDeviceBeforeItsFirstFrame)
{
    // Five seconds of switching latency on a fake clock: nothing plays until it has passed.
    auto now = Dispatch::Clock::now();
    Dispatch::MainQueue::instance().setClockForTesting([&] { return now; });
    EngineHarness h(makeDeviceDescription({{32, 32, false}}, {44100, 96000}), {{"SampleRateSwitchingLatencyIndex", 7}});
    h.startWith(gen(1, 3000, 44100, 32));
    now += std::chrono::seconds(6);
    h.pump();
    ASSERT_TRUE(h.output->loadFile(OutputTrackItem(gen(2, 2000, 96000, 32)), 1, false));
    playThrough(h, 8);
    EXPECT_NE(h.output->stateWord.load() & CoreAudioOutput::rateChange, 0u) << "waiting for the latency";
    EXPECT_EQ(h.hardware->nominalRate(h.deviceId), 96000u);
    const auto silentSoFar = h.recorded(96000);
    EXPECT_TRUE(allBytes(silentSoFar, 0, silentSoFar.size(), 0));
    now += std::chrono::seconds(5);
    h.pump();
    h.hardware->clearRecording(h.deviceId);
    playThrough(h, 8);

    const auto& events = h.hardware->device(h.deviceId).events;
    EXPECT_NE(std::find(events.begin(), events.end(), "rate 96000"), events.end());
    const auto b = h.loaders.at(2)->bytes(0, 2000);
    const auto got = h.recorded(96000);
    ASSERT_GE(got.size(), b.size());
    EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin())) << "the new rate's first frame is the track's first";
    EXPECT_EQ(h.client->finishedSlots, (std::vector<int>{0, 1}));
    Dispatch::MainQueue::instance().setClockForTesting(nullptr);
}

TEST(OutputEngine, PauseAndUnderRunGiveSilence)
{
    EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
    h.startWith(gen(1, 2000, 44100, 16, ":manual"));
    auto& loader = *h.loaders.at(1);
    loader.deliver(700);
    h.cycles(2);  // 1024 frames wanted, 700 there
    EXPECT_TRUE(h.client->finishedSlots.empty()) << "an under-run is not the end";
    h.output->setPaused(true);
    loader.deliver(1300);
    h.cycles(1);
    h.output->setPaused(false);
    playThrough(h, 4);

    const std::size_t frameBytes = 4;
    std::vector<std::uint8_t> expected = loader.bytes(0, 700);
    expected.resize(expected.size() + (324 + 512) * frameBytes, 0);
    const auto rest = loader.bytes(700, 1300);
    expected.insert(expected.end(), rest.begin(), rest.end());
    const auto got = h.recorded();
    ASSERT_GE(got.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0});
}

TEST(OutputEngine, TheTrackPlayedNextWaitsForItsStreamFromItsOwnStart)
{
    // A stream that stops sending is told once it has been dry for half a second. The track
    // played after it, the next of the queue or a new start after a stop, counts from its
    // own start: a decoder a little behind there is no stall, and its own stall is told.
    struct Case {
        const char* behaviour;
        bool stopFirst;
    };
    const std::vector<Case> cases = {{"the next track of the queue", false}, {"a new start after a stop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
        const std::size_t halfSecond = 22050 / h.hardware->bufferFrames(h.deviceId) + 2;
        auto told = [&](std::size_t count) {
            return Dispatch::MainQueue::instance().runUntil([&] { return h.client->starved.size() >= count; },
                                                            std::chrono::seconds(10));
        };
        h.startWith(gen(1, 441000, 44100, 16, ":manual"));
        h.loaders.at(1)->deliver(1000);
        h.cycles(halfSecond + 1);
        ASSERT_TRUE(told(1));
        ASSERT_EQ(h.client->starved, std::vector<bool>{true});

        int slot = 1;
        if (c.stopFirst) {
            h.output->unloadAll();
            h.output->playingSlot.store(-1);
            h.cycles(2);
            slot = 0;
        }
        ASSERT_TRUE(h.output->loadFile(OutputTrackItem(gen(2, 441000, 44100, 16, ":manual")), slot, true));
        h.output->playSlot(slot, [](bool) {});
        auto& next = *h.loaders.at(2);
        next.deliver(100);
        h.cycles(1);
        EXPECT_TRUE(told(2)) << "the start of the next track, a little behind, is no stall";
        next.deliver(3000);
        h.cycles(halfSecond + 8);
        EXPECT_TRUE(told(3)) << "the next track's own stall";
        EXPECT_EQ(h.client->starved, (std::vector<bool>{true, false, true}));
    }
}

TEST(OutputEngine, SeekResumesAtTheRequestedFrame)
{
    const std::vector<std::int64_t> targets = {0, 1, 2047, 4999, 7000};
    for (auto target : targets) {
        SCOPED_TRACE(target);
        EngineHarness h(makeDeviceDescription({{32, 32, false}}, {48000}));
        h.startWith(gen(1, 6000, 48000, 32));
        h.cycles(3);
        std::int64_t reached = -1;
        h.output->seek(target, [&](bool ok, std::int64_t frame) { reached = ok ? frame : -2; });
        const std::int64_t expectedFrame = std::min<std::int64_t>(target, 6000);
        EXPECT_EQ(reached, expectedFrame);
        h.hardware->clearRecording(h.deviceId);
        h.cycles(1);
        const auto got = h.recorded();
        const auto expected = h.loaders.at(1)->bytes(expectedFrame, std::min<std::int64_t>(512, 6000 - expectedFrame));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    }
}

TEST(OutputEngine, EndOfSlotReportedOnceAcrossASecondBoundary)
{
    // The track ends exactly on a whole second: the last cycle raises both notices.
    EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
    h.startWith(gen(1, 44100, 44100, 16));
    playThrough(h, 90, false);
    h.output->shutdown(true);  // ends the notifier after everything it was told
    h.pump();
    EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0});
    EXPECT_EQ(std::count(h.client->positions.begin(), h.client->positions.end(), 44100), 1);
}

TEST(OutputEngine, BusyOrMissingDeviceGivesAClearError)
{
    // The status is the start error the player shows: a device that does not answer is one
    // that is not available, never one that refused the stream.
    struct Case {
        const char* name;
        int status;
        const char* alertPart;
    };
    const std::vector<Case> cases = {{"held by another process", 3, "aplay, pid = 4321"},
                                     {"gone", 2, "Test DAC is not available"},
                                     {"not answering", 2, "Test DAC\u201d does not answer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
        bool opened = false;
        h.output->openDevice("", "", [&](bool ok, const std::string&) { opened = ok; });
        ASSERT_TRUE(opened);
        const std::string name = c.name;
        if (name == "held by another process") {
            h.hardware->device(h.deviceId).heldByPid = 4321;
            h.hardware->device(h.deviceId).heldByName = "aplay";
        } else if (name == "gone") {
            h.hardware->vanish(h.deviceId);
        } else {
            h.hardware->device(h.deviceId).notAnswering = true;
        }
        int status = -1;
        h.output->acquireDevice([&](int s) { status = s; });
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(h.client->alerts.size(), 1u);
        EXPECT_NE(h.client->alerts[0].find(c.alertPart), std::string::npos) << h.client->alerts[0];
    }
}

TEST(OutputEngine, WrongOutputFormatStopsPlaybackInsteadOfEscaping)
{
    // 20 valid bits in 32: no volume kernel writes it.
    EngineHarness h(makeDeviceDescription({{32, 20, false}}, {44100}), {{"VolumeControlType", 2}});
    h.startWith(gen(1, 3000, 44100, 20));
    EXPECT_EQ(h.client->stops, std::vector<int>{1});
    ASSERT_FALSE(h.client->alerts.empty());
    EXPECT_NE(h.client->alerts[0].find("Wrong output format"), std::string::npos);
}

// The device locks the audio settings while it is held for playing: the controller hears
// that it runs when it starts and that it no longer does when it is given back. After a
// stop in integer mode the device keeps its hold while its own format settles back, and is
// given back only by the release that follows: a play meanwhile takes it afresh (the late
// release must neither close it under the play nor call it idle), and another device chosen
// meanwhile gives it back at once. Each notice comes with the device in the state it tells;
// a stop while nothing runs tells nothing. A device with no volume of its own still has the
// software volume stage.
TEST(OutputEngine, TheControllerHearsTheDeviceRunsUntilItIsGivenBack)
{
    enum class Meanwhile { nothing, playedAgain, otherDevice };
    struct Case {
        const char* name;
        bool direct;
        bool integer;
        Meanwhile beforeTheRelease;
    };
    const std::vector<Case> cases = {
        {"shared", false, false, Meanwhile::nothing},
        {"integer mode", false, true, Meanwhile::nothing},
        {"integer mode, played again before the release", false, true, Meanwhile::playedAgain},
        {"integer mode, another device chosen before the release", false, true, Meanwhile::otherDevice},
        {"direct, shared", true, false, Meanwhile::nothing},
        {"direct, integer mode", true, true, Meanwhile::nothing},
        {"direct, integer mode, played again before the release", true, true, Meanwhile::playedAgain},
    };
    auto& queue = Dispatch::MainQueue::instance();
    Dispatch::TimePoint now = Dispatch::Clock::now();
    queue.setClockForTesting([&] { return now; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}), {{"HogMode", c.integer ? 1.0 : 0.0}},
                        c.direct);
        EXPECT_EQ(h.output->volumeControlType(1), 0u) << "no mixer";
        EXPECT_TRUE(h.output->canControlVolume());
        const auto& device = h.hardware->device(h.deviceId);
        std::vector<bool> openAtNotice;
        h.client->onRunning = [&](bool) { openAtNotice.push_back(device.open); };
        // Past the delay of a stop's release: whatever waits for it has run.
        const auto afterTheDelay = [&] {
            now += std::chrono::seconds(3);
            h.pump();
        };
        h.startWith(gen(1, 30000, 44100, 16));
        ASSERT_TRUE(h.output->isRunning());
        EXPECT_EQ(h.output->integerMode, c.integer);
        EXPECT_EQ(h.client->running, std::vector<bool>{true});
        ASSERT_TRUE(h.output->stop());
        h.pump();
        EXPECT_FALSE(h.output->isRunning());
        if (c.integer) {
            EXPECT_TRUE(device.open) << "held while its format settles back";
            EXPECT_EQ(h.client->running, std::vector<bool>{true}) << "nothing told while it is held";
        }
        if (c.beforeTheRelease == Meanwhile::otherDevice) {
            h.hardware->addDevice(makeDeviceDescription({{16, 16, false}}, {44100}, true, "test:1"));
            h.output->refreshDeviceList();
            bool opened = false;
            h.output->openDevice("test:1", "", [&](bool ok, const std::string&) { opened = ok; });
            ASSERT_TRUE(opened);
            h.pump();
            EXPECT_FALSE(device.open) << "the device left is given back with the choice";
            ASSERT_FALSE(h.client->running.empty());
            EXPECT_FALSE(h.client->running.back()) << "and the controller heard it then";
        }
        if (c.beforeTheRelease == Meanwhile::playedAgain) {
            int status = -1;
            h.output->acquireDevice([&](int s) { status = s; });
            ASSERT_EQ(status, 0);
            ASSERT_TRUE(h.output->loadFile(OutputTrackItem(gen(2, 30000, 44100, 16)), 0, true));
            h.output->playSlot(0, [](bool) {});
            ASSERT_TRUE(h.output->start());
            h.pump();
            afterTheDelay();
            EXPECT_TRUE(h.output->isRunning());
            EXPECT_TRUE(device.open && device.running) << "the late release left the new play alone";
            ASSERT_FALSE(h.client->running.empty());
            EXPECT_TRUE(h.client->running.back()) << "nothing called the playing device idle";
            ASSERT_TRUE(h.output->stop());
            h.pump();
        }
        afterTheDelay();
        EXPECT_FALSE(device.open) << "given back";
        ASSERT_FALSE(h.client->running.empty());
        EXPECT_FALSE(h.client->running.back()) << "and the controller heard it";
        EXPECT_EQ(openAtNotice, std::vector<bool>(h.client->running.begin(), h.client->running.end()))
            << "each notice came with the device in the state it told";
        // A second stop while nothing runs tells nothing more.
        const auto told = h.client->running.size();
        h.output->stop();
        afterTheDelay();
        EXPECT_EQ(h.client->running.size(), told);
    }
    queue.setClockForTesting(nullptr);
}

// The smallest slot buffers the engine makes (only the slack), to keep the fills short.
class SmallSlotOutput final : public HalIoProcOutput {
public:
    using HalIoProcOutput::HalIoProcOutput;
    std::uint64_t maxBufferBytes() const override { return 0; }
};

TEST(OutputEngine, IdleFillOfANativeDsdSlotStaysInsideTheBuffer)
{
    struct Case {
        std::uint32_t rate;
        std::uint32_t blockAlign;
        std::uint32_t framesPerBlock;
    };
    // DSD256 stereo bytes fit; DSD1024 with 16 channels of 32-bit units would need 451 MB.
    const std::vector<Case> cases = {{11289600, 2, 8}, {45158400, 64, 32}};
    for (const auto& c : cases) {
        EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
        auto output = std::make_shared<SmallSlotOutput>(h.client, nullptr, h.hardware,
                                                        [](const std::string&) { return std::nullopt; });
        TrackSlot& playing = output->slotAt(0);
        playing.isPcm = false;
        playing.dsdIdle = true;
        playing.sampleRate = c.rate;
        playing.blockAlign = c.blockAlign;
        playing.framesPerBlock = c.framesPerBlock;
        output->fillSlotWithSilence(1);
        const TrackSlot& idle = output->slotAt(1);
        ASSERT_NE(idle.buffer, nullptr);
        const std::uint64_t bytes = static_cast<std::uint64_t>(idle.framesLoaded.load()) / c.framesPerBlock * c.blockAlign;
        EXPECT_LE(bytes, idle.bufferBytes);
        EXPECT_EQ(std::min<std::uint64_t>(5ull * c.rate / c.framesPerBlock * c.blockAlign, idle.bufferBytes / c.blockAlign * c.blockAlign),
                  bytes);
        EXPECT_EQ(idle.buffer[0], 0xA5);
        EXPECT_EQ(idle.buffer[bytes - 1], 0xA5);
        EXPECT_FALSE(idle.isPcm);
        output->shutdown(true);
    }
}

TEST(OutputEngine, DeviceListKeepsSettingsAcrossRefreshes)
{
    EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}, true, "test:0"));
    const auto second = h.hardware->addDevice(makeDeviceDescription({{32, 32, false}}, {44100}, true, "test:1"));
    h.output->refreshDeviceList();
    bool opened = false;
    h.output->openDevice("test:1", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(opened);
    EXPECT_EQ(h.output->selectedDevice().uid, "test:1");
    // The user changes a setting of the selected device during the run.
    auto list = h.output->devicesCopy();
    list[1].settings.bitdepthMaxTo24bit = true;
    h.output->setDevices(list, 1);
    h.output->refreshDeviceList();
    EXPECT_TRUE(h.output->selectedDevice().settings.bitdepthMaxTo24bit);
    EXPECT_FALSE(h.output->selectedDevice().streams[0].allow32Bit);
    // The first device goes: the selection follows the open device, not an index.
    h.hardware->vanish(h.deviceId);
    h.pump();
    ASSERT_EQ(h.output->devicesCopy().size(), 1u);
    EXPECT_EQ(h.output->selectedDevice().uid, "test:1");
    EXPECT_EQ(h.output->selectedDevice().deviceId, second);
}

}  // namespace
}  // namespace TestFile_audio_output_OutputEngineTest
}  // namespace Corvelane::Audio::Testing
