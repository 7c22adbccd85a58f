// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/output/EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_OutputRoutingTest {
namespace {

// Runs the output engine against simulated hardware and checks what it decides and what reaches
// the device. Each test builds a device description, hands it to an EngineHarness and calls the
// engine through h.output; the playback tests first start a generated track with startWith.
// Results come back as returned rates, recorded bytes, device events, client counters or text.
// Work waiting on the main queue runs in pump, so state that depends on it is checked afterwards.
// This helper supplies the 16-bit device, without the non-mixable flag, for the rate cases.
AudioDeviceDescription mixableDevice(const std::vector<std::uint32_t>& rates)
{
    auto d = makeDeviceDescription({{16, 16, false}}, rates, false);
    return d;
}

TEST(OutputEngine, ChoosesTheOutputRate)
{
    struct Case {
        const char* name;
        UpsamplingForceType mode;
        std::uint32_t rate;
        bool keepRate;
        std::uint32_t expected;
        MaxPcmSampleRate limit = MaxPcmSampleRate::noLimit;
    };
    // With 192000 as the highest rate, 352800 falls to 192000, but a kept rate is halved to 176400
    // and so stays a simple fraction of the source. Integer multiples take 44100 four times to
    // 176400, since 192000 is no whole multiple of it, while 48000 times four reaches 192000
    // exactly. Maximum upsampling has no such restriction and takes 44100 to 192000.
    const std::vector<Case> cases = {
        {"listed rate plays as is", UpsamplingForceType::none, 44100, false, 44100},
        {"an unlisted rate doubles", UpsamplingForceType::none, 22050, false, 44100},
        {"too high: the best the device has", UpsamplingForceType::none, 352800, false, 192000},
        {"kept rates halve", UpsamplingForceType::none, 352800, true, 176400},
        {"kept listed rate", UpsamplingForceType::maxUpsampling, 44100, true, 44100},
        {"2x oversampling", UpsamplingForceType::oversampling2xOnly, 44100, false, 88200},
        {"maximum upsampling", UpsamplingForceType::maxUpsampling, 44100, false, 192000},
        {"maximum under a limit", UpsamplingForceType::maxUpsampling, 44100, false, 96000, MaxPcmSampleRate::max96},
        {"integer multiples 44.1", UpsamplingForceType::oversamplingOnly, 44100, false, 176400},
        {"integer multiples 48", UpsamplingForceType::oversamplingOnly, 48000, false, 192000},
        {"custom target", UpsamplingForceType::custom, 44100, false, 96000},
    };
    for (const auto& c : cases) {
        auto d = mixableDevice({44100, 48000, 88200, 96000, 176400, 192000});
        d.settings.processing.upsamplingForceType = c.mode;
        // The custom target is set for every case, so the other modes also prove that they ignore
        // it: 2x oversampling of 44100 still gives 88200, not 96000.
        d.settings.processing.upsamplingCustomTarget = {{44100, 96000}};
        d.settings.maxPcmSampleRate = c.limit;
        EngineHarness h(d);
        h.output->setDevices({d}, 0);
        EXPECT_EQ(h.output->chooseOutputRate(c.rate, c.keepRate, false), c.expected) << c.name;
    }
}

TEST(OutputEngine, RoutesStereoToThePreferredPairOfAWiderStream)
{
    // A 4-channel converter used as stereo on its channels 3 and 4: the two samples of every
    // frame go to positions 2 and 3 of the device's frame, the others stay silent.
    auto d = makeDeviceDescription({{32, 32, false}}, {44100});
    d.channelCount = 4;
    d.streams[0].channelCount = 4;
    // makeDeviceDescription builds two-channel formats, so each one is rebuilt with four channels
    // to agree with the channel counts set above. The physical formats are copied only after this
    // loop, or they would keep the two-channel layout.
    for (auto& f : d.streams[0].virtualFormats)
        f = StreamFormat::makePcm(f.sampleRate, 4, 32, 32, false, StreamFormat::nonMixable);
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    // Channel numbers count from 1, so 3 and 4 are the samples at byte offsets 8 and 12 of a
    // 16-byte frame.
    d.preferredStereo = {3, 4};
    d.settings.useAsStereoOnly = true;
    EngineHarness h(d, {{"UseChannelsStereoOnly", 1}});
    auto list = h.output->devicesCopy();
    // The flag is also set on the engine's copy of the device list, which is then handed back with
    // setDevices before playback starts.
    list[0].settings.useAsStereoOnly = true;
    h.output->setDevices(list, 0);
    h.startWith("gen:3:1000:44100:32");
    h.cycles(3);
    ASSERT_EQ(h.output->outputChannels, 2u);
    const auto got = h.recorded();
    const auto stereo = h.loaders.at(3)->bytes(0, 1000);
    ASSERT_GE(got.size(), 1000u * 16);
    // A device frame is 4 channels of 4 bytes, a source frame 2 of 4. For frame 1 the source bytes
    // 8 to 15 must therefore appear at device bytes 24 to 31, with bytes 16 to 23 zero.
    for (std::size_t frame = 0; frame < 1000; ++frame) {
        const std::uint8_t* device = got.data() + frame * 16;
        ASSERT_EQ(std::memcmp(device + 8, stereo.data() + frame * 8, 8), 0) << "frame " << frame;
        ASSERT_EQ(std::memcmp(device, "\0\0\0\0\0\0\0\0", 8), 0) << "frame " << frame;
    }
}

TEST(OutputEngine, WatchEndsAStartWhoseFormatNeverArrives)
{
    // The queue's clock reads this variable by reference, so adding to it moves time forward
    // without any real waiting.
    auto now = Dispatch::Clock::now();
    Dispatch::MainQueue::instance().setClockForTesting([&] { return now; });
    auto d = makeDeviceDescription({{16, 16, false}, {32, 32, false}}, {44100});
    EngineHarness h(d);
    h.client->pending = true;
    h.hardware->device(h.deviceId).formatNeverArrives = true;
    bool opened = false;
    h.output->openDevice("", "", [&](bool ok, const std::string&) { opened = ok; });
    // No callback has run while this is -1, so the 0 expected below also proves that acquireDevice
    // reported back before the format arrived.
    int status = -1;
    h.output->acquireDevice([&](int s) { status = s; });
    EXPECT_EQ(status, 0) << "the start goes on when the format arrives";
    // The device never delivers: four seconds later the start is abandoned.
    now += std::chrono::seconds(5);
    h.pump();
    EXPECT_EQ(h.client->stops, std::vector<int>{4});
    now += std::chrono::seconds(3);  // the saved format is put back, then the device released
    h.pump();
    EXPECT_EQ(h.output->formatSwitchState.load(), 0) << "stopped and released";
    // The clock function refers to the local variable now, while the queue is a shared instance
    // that outlives this test. It has to be removed before the function returns, or later tests
    // would read a dead variable.
    Dispatch::MainQueue::instance().setClockForTesting(nullptr);
}

TEST(OutputEngine, SoftwareVolumeProcessorsAreReplacedWhileTheDeviceRenders)
{
    // The output thread renders without pause while the main thread rebuilds the volume
    // stage again and again; an old stage is only freed once no cycle can still use it.
    auto d = makeDeviceDescription({{32, 32, false}}, {44100});
    EngineHarness h(d, {{"VolumeControlType", 2}});
    h.startWith("gen:5:441000:44100:32");
    std::atomic<bool> done{false};
    DeviceBufferList list;
    // Room for 512 frames of two 4-byte channels, 4096 bytes. The render thread writes here
    // through the buffer list, so the storage must stay in place until that thread has been
    // joined.
    std::vector<std::uint8_t> storage(512 * 8);
    list.count = 1;
    list.buffers[0] = DeviceBuffer{2, static_cast<std::uint32_t>(storage.size()), storage.data()};
    std::thread renderer([&] {
        while (!done.load())
            h.output->render(list);
    });
    // Each turn raises the formatChange bit and lets finishSwitch deal with it while render may be
    // in the middle of a cycle. The state word must be back at 0 after the last turn, which shows
    // that no request was left pending.
    for (int i = 0; i < 2000; ++i) {
        h.output->stateWord.fetch_or(CoreAudioOutput::formatChange);
        h.output->finishSwitch();
    }
    done.store(true);
    renderer.join();
    EXPECT_EQ(h.output->stateWord.load(), 0u);
    EXPECT_TRUE(h.client->alerts.empty());
}

TEST(OutputEngine, PlaySlotTouchesTheDeviceOnlyWhenTheFormatDiffers)
{
    struct Case {
        const char* name;
        const char* second;  // the track in slot 1; empty for none
        bool integerMode;
        bool emptySlots;
        std::vector<std::string> newEvents;
        int trackChanges;
    };
    // Slot 0 always starts with 44100 Hz at 32 bits, so the expected events are just the
    // difference to slot 1. A 16-bit track causes a format change only in integer mode, and a
    // 96000 Hz track causes a rate change.
    const std::vector<Case> cases = {
        {"same rate and depth", "gen:2:3000:44100:32", true, false, {}, 1},
        {"another depth in integer mode", "gen:2:3000:44100:16", true, false, {"format 16/16 int"}, 1},
        {"another depth without integer mode", "gen:2:3000:44100:16", false, false, {}, 1},
        {"another rate", "gen:2:3000:96000:32", true, false, {"rate 96000"}, 1},
        {"both slots empty", "", true, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(makeDeviceDescription({{16, 16, false}, {32, 32, false}}, {44100, 96000}),
                        {{"IntegerMode", c.integerMode ? 1 : 0}});
        h.startWith("gen:1:3000:44100:32");
        if (c.emptySlots) {
            h.output->unloadSlot(0);
            h.output->unloadSlot(1);
        } else {
            ASSERT_TRUE(h.output->loadFile(OutputTrackItem(c.second), 1, true));
        }
        // This has to be a copy, because the device goes on adding to its own list. Its size marks
        // where the events caused by playSlot begin, so those from startWith are left out of the
        // comparison.
        const auto before = h.hardware->device(h.deviceId).events;
        const int changesBefore = h.client->trackChanges;
        bool done = false;
        h.output->playSlot(c.emptySlots ? 0 : 1, [&](bool ok) { done = ok; });
        h.pump();
        EXPECT_TRUE(done);
        const auto& after = h.hardware->device(h.deviceId).events;
        const std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
        EXPECT_EQ(added, c.newEvents);
        EXPECT_EQ(h.client->trackChanges - changesBefore, c.trackChanges);
        EXPECT_EQ(h.output->previousSlot.load(), h.output->playingSlot.load()) << "no switch left under way";
        EXPECT_EQ(h.output->stateWord.load(), 0u);
    }
}

TEST(OutputEngine, DescribesTheEngine)
{
    EngineHarness h(makeDeviceDescription({{32, 32, false}}, {44100}));
    const std::string idle = h.output->describeEngine(false);
    EXPECT_NE(idle.find("\n\nLocal Audio Engine: Test device"), std::string::npos);
    EXPECT_NE(idle.find("\nHog Mode is off"), std::string::npos);
    EXPECT_EQ(idle.find("Bridge settings"), std::string::npos) << "no device selected yet";
    h.startWith("gen:1:3000:44100:32");
    const std::string running = h.output->describeEngine(false);
    // The 8 bytes per frame are two channels of 32 bits.
    EXPECT_NE(running.find("Currently playing in Integer Mode:\n\tDevice: 2ch Non-mixable linear PCM Interleaved 32bits "
                           "little endian Signed Integer, 8 bytes per frame 44.1kHz\n"),
              std::string::npos)
        << running;
    EXPECT_NE(running.find("\n\tExclusive access: ON\n\tInteger mode: ON"), std::string::npos);
    EXPECT_NE(running.find("Number of active channels: 2, in 1 stream(s)\n\t\tChannel #0 :Stream 0 channel 0"),
              std::string::npos);
    EXPECT_NE(running.find("\n\nLocal devices found : 1\n\tDevice #0: ID 0x100 Test DAC"), std::string::npos);
    // The brief form drops the engine state such as Hog Mode but keeps the list of local devices.
    const std::string brief = h.output->describeEngine(true);
    EXPECT_EQ(brief.find("Hog Mode"), std::string::npos);
    EXPECT_NE(brief.find("Local devices found : 1"), std::string::npos);
}

}  // namespace
}  // namespace TestFile_audio_output_OutputRoutingTest
}  // namespace Corvelane::Audio::Testing
