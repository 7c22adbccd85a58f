// SPDX-License-Identifier: GPL-3.0-or-later
// A DSD file through the engine into ALSA's "file" plugin: the plugin takes DSD_U8 first,
// and the file it writes holds the track's DSD bytes exactly, in ALSA's own byte order
// (oldest bit most significant, channels interleaved byte by byte), then the idle pattern.
// So it does whether the plugin is a device the engine holds for itself or one of the ALSA
// configuration's PCMs, which it never holds: the plugin takes any rate, and a PCM format kept
// at the stream's one-bit rate would be written as PCM words at 2,822,400 frames a second.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaDsdTest {

struct DeviceKind {
    const char* name;
    bool configured;  // listed from the ALSA configuration, else named to the engine as its own
};

void PrintTo(const DeviceKind& kind, std::ostream* out) { *out << kind.name; }

class AlsaDsd : public ::testing::TestWithParam<DeviceKind> {};

TEST_P(AlsaDsd, DsdFileReachesTheFilePluginInAlsasByteOrder)
{
    Corvelane::Testing::TempDir dir;
    const std::string captured = dir.file("captured.raw");
    const std::string config = dir.file("asound.conf");
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\npcm.cvl_dsd {\n type file\n slave.pcm \"null\"\n file \"" << captured
            << "\"\n format \"raw\"\n}\n";
    }
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config);
    const std::size_t bytes = 2822400 / 8 / 5;
    const auto raw = Corvelane::Testing::randomDsd(bytes, 2, 33);
    ASSERT_TRUE(Corvelane::Testing::makeDsdFiles(dir.file("track"), raw, 2822400, 2));

    {
        PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
        auto hardware = std::make_shared<AlsaAudioHardware>(
            GetParam().configured ? std::vector<std::string>{} : std::vector<std::string>{"cvl_dsd"}, false);
        auto client = std::make_shared<RecordingClient>();
        auto output = std::make_shared<HalIoProcOutput>(client, AudioFileSlotLoader::factory(), hardware,
                                                        [](const std::string&) { return std::nullopt; });
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
        bool opened = false;
        output->openDevice("alsa:cvl_dsd", "", [&](bool ok, const std::string&) { opened = ok; });
        ASSERT_TRUE(opened);
        int status = -1;
        output->acquireDevice([&](int s) { status = s; });
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(output->loadFile(OutputTrackItem(Corvelane::Testing::fileUrl(dir.file("track.dff"))), 0, true));
        // No next track continues this one: the permit the playback controller would give.
        output->slots[0].loader->setHold(false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return !(output->slots[0].state.load() & SlotLoadingBit); }, std::chrono::seconds(20)));
        EXPECT_EQ(output->slots[0].loader->outputEncoding(), 7) << "native DSD, one byte per container";
        output->playSlot(0, [](bool) {});
        ASSERT_TRUE(output->start());
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !client->finishedSlots.empty(); },
                                                             std::chrono::seconds(20)));
        output->shutdown(true);
        Dispatch::MainQueue::instance().clear();
    }
    const std::string file = Corvelane::Testing::readFile(captured);
    const std::string expected(raw.begin(), raw.end());
    const auto at = file.find(expected);
    ASSERT_NE(at, std::string::npos) << "the track's DSD reached the file unchanged";
    EXPECT_EQ(file.find_first_not_of('\xA5', at + expected.size()), std::string::npos) << "DSD idle after the end";
}

INSTANTIATE_TEST_SUITE_P(Devices, AlsaDsd,
                         ::testing::Values(DeviceKind{"HeldByTheEngine", false}, DeviceKind{"ConfiguredPcm", true}),
                         [](const ::testing::TestParamInfo<DeviceKind>& info) { return std::string(info.param.name); });

}  // namespace TestFile_audio_output_AlsaDsdTest
}  // namespace Corvelane::Audio::Testing
