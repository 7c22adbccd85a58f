// SPDX-License-Identifier: GPL-3.0-or-later
// Files decoded by the loader family play through the engine into the test device with the
// very samples the reference decoder writes.

#include "audio/output/AudioFileSlotLoader.h"
#include "audio/source/AudioFileLoader.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_LoadedFilesTest {
namespace {

// A stereo WAV tone of `bits` at `rate` lasting `seconds`; empty when sox failed.
std::string shortTone(const Corvelane::Testing::TempDir& dir, int bits, const char* seconds, int rate = 44100)
{
    const std::string wav = dir.file("short.wav");
    const int status = Corvelane::Testing::runCommand("sox -n -r " + std::to_string(rate) + " -b " +
                                                      std::to_string(bits) + " -e signed -c 2 '" + wav + "' synth " +
                                                      seconds + " sine 997 gain -3 2>/dev/null");
    return status == 0 ? wav : std::string();
}

TEST(LoadedFiles, PlayBitExactThroughTheEngine)
{
    struct Case {
        const char* name;
        std::uint32_t rate;
        int bits;
        const char* extension;
        bool isFloat = false;
    };
    const std::vector<Case> cases = {{"FLAC 16-bit 44.1 kHz", 44100, 16, "flac"},
                                     {"FLAC 24-bit 96 kHz", 96000, 24, "flac"},
                                     {"FLAC 24-bit 192 kHz", 192000, 24, "flac"},
                                     {"WAV 16-bit 48 kHz", 48000, 16, "wav"},
                                     {"WAV 32-bit integer 384 kHz", 384000, 32, "wav"},
                                     {"FLAC 32-bit 384 kHz", 384000, 32, "flac"},
                                     {"WAV 32-bit float 384 kHz on a float device", 384000, 32, "wav", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvelane::Testing::TempDir dir;
        const std::string wav = dir.file("source.wav");
        const std::string file = dir.file(std::string("track.") + c.extension);
        const std::string raw = dir.file("reference.raw");
        const std::string rate = std::to_string(c.rate);
        const std::string bits = std::to_string(c.bits);
        const std::string encoding = c.isFloat ? " -e floating-point" : " -e signed";
        ASSERT_EQ(Corvelane::Testing::runCommand("sox -n -r " + rate + " -b " + bits + encoding + " -c 2 '" + wav +
                                                 "' synth 0.3 sine 997 sine 1503 gain -3 2>/dev/null"),
                  0);
        if (std::string(c.extension) == "flac")
            ASSERT_EQ(Corvelane::Testing::runCommand("flac -s -f --lax -o '" + file + "' '" + wav + "' 2>/dev/null"), 0);
        else
            ASSERT_EQ(Corvelane::Testing::runCommand("cp '" + wav + "' '" + file + "'"), 0);
        ASSERT_EQ(Corvelane::Testing::runCommand("sox '" + file + "' -t raw" + encoding + " -b " + bits + " -L '" + raw +
                                                 "' 2>/dev/null"),
                  0);
        const std::string reference = Corvelane::Testing::readFile(raw);
        ASSERT_FALSE(reference.empty());

        const std::vector<FormatSpec> formats =
            c.isFloat ? std::vector<FormatSpec>{{32, 32, true}}
                      : std::vector<FormatSpec>{{16, 16, false}, {24, 24, false}, {32, 32, false}};
        EngineHarness h(makeDeviceDescription(formats, {44100, 48000, 96000, 192000, 384000}));
        h.useLoaderFactory(AudioFileSlotLoader::factory());
        h.startWith("file://" + file);
        const TrackSlot& slot = h.output->slotAt(0);
        ASSERT_TRUE(slot.loader);
        // Nothing follows: as the controller does, let the source finish its last block
        // instead of holding it for a next track's chain.
        slot.loader->setHold(false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
            std::chrono::seconds(5)))
            << "state " << slot.state.load() << " loaded " << slot.framesLoaded.load() << " expected "
            << slot.framesExpected.load();
        // The waveform filled while loading: both channels' peaks (0.71 at -3 dB) in the table.
        const auto waveform = slot.loader->waveform();
        ASSERT_TRUE(waveform);
        ASSERT_EQ(waveform->size(), kWaveformColumns);
        double low = 0.0, high = 0.0;
        for (const auto& [min, max] : *waveform) {
            low = std::min(low, min);
            high = std::max(high, max);
        }
        EXPECT_NEAR(high, 0.708, 0.01);
        EXPECT_NEAR(low, -0.708, 0.01);
        const std::size_t frameBytes = static_cast<std::size_t>(c.bits) / 8 * 2;
        playThroughEnd(h, reference.size() / frameBytes);
        const auto got = h.recorded(c.rate);
        ASSERT_GE(got.size(), reference.size());
        EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(reference.size())), reference);
        EXPECT_EQ(h.client->finishedSlots, std::vector<int>{0});
    }
}

// The output hears when a slot's loading reached the track's end, with the slot and its final
// frame count (the network outputs bring the served stream to it).
TEST(LoadedFiles, TheEndOfALoadingIsHeardWithItsSlot)
{
    Corvelane::Testing::TempDir dir;
    const std::string wav = shortTone(dir, 16, "0.2");
    ASSERT_FALSE(wav.empty());
    EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}));
    // Listened to from the loader's making, as the network outputs do before they read the
    // length: a track this short can be loaded whole before the start returns.
    std::mutex mutex;
    std::vector<int> heard;
    std::int64_t frames = -1;
    h.useLoaderFactory([&](const OutputTrackItem& item, std::uint32_t channels, const AudioDeviceDescription& device) {
        auto loader = AudioFileSlotLoader::factory()(item, channels, device);
        if (loader)
            loader->setLengthListener([&](int index) {
                std::lock_guard lock(mutex);
                heard.push_back(index);
                frames = h.output->slotAt(index).framesExpected.load();
            });
        return loader;
    });
    h.startWith("file://" + wav);
    const TrackSlot& slot = h.output->slotAt(0);
    ASSERT_TRUE(slot.loader);
    // Held at its last block until nothing follows, as the controller lets it go.
    slot.loader->setHold(false);
    // The bound as the other loadings here have it: five seconds went by on two busy cores.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !heard.empty();
        },
        std::chrono::seconds(30)))
        << "the loading's end was never heard";
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, std::vector<int>{0});
    EXPECT_EQ(frames, 8820);
}

// A track that fits one loading block and has no converter state a next track could continue
// (same rate, no modulator) is loaded whole at once: nothing holds its last block for a
// successor, so a short track loaded as the next one is ready when the playing one ends.
TEST(LoadedFiles, AShortTrackWithoutAChainToContinueLoadsWholeWithoutASuccessor)
{
    Corvelane::Testing::TempDir dir;
    const std::string wav = shortTone(dir, 24, "0.4");
    ASSERT_FALSE(wav.empty());
    for (const double integerMode : {0.0, 1.0}) {
        SCOPED_TRACE(integerMode ? "integer mode" : "shared");
        EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}, integerMode != 0),
                        {{"HogMode", integerMode}, {"IntegerMode", integerMode}});
        h.useLoaderFactory(AudioFileSlotLoader::factory());
        h.startWith("file://" + wav);
        const TrackSlot& slot = h.output->slotAt(0);
        ASSERT_TRUE(slot.loader);
        // No hold released, no block given: the loading ends by itself.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
            std::chrono::seconds(10)))
            << "loaded " << slot.framesLoaded.load() << " of " << slot.framesExpected.load();
        EXPECT_EQ(slot.framesLoaded.load(), 17640);
    }
}

// A track loaded into a slot again while its first loading still runs (a network output's
// restart reloads the track it just loaded): the first loading has ended by the time the slot
// has its new loader, so that nothing writes into the slot's buffer once the output frees it
// (at a stop or the quit), and the new loading still loads the whole track.
TEST(LoadedFiles, ALoadingReplacedInItsSlotHasEndedBeforeTheNewOneStarts)
{
    Corvelane::Testing::TempDir dir;
    // A file at another rate than the device's: the converter's state is what a next track
    // would continue, so the loading holds its last block until it is let go. At the device's
    // own rate a track this short loads whole by itself, and whether it still ran below was a
    // race the loading could win.
    const std::string wav = shortTone(dir, 16, "0.2", 48000);
    ASSERT_FALSE(wav.empty());
    EngineHarness h(makeDeviceDescription({{16, 16, false}}, {44100}),
                    {{"Sox0dbBandwidth", 99.5}, {"SoxAntiAliasing", 100.0}, {"SoxFilterLength", 30000}, {"SoxPhase", 66}});
    h.useLoaderFactory(AudioFileSlotLoader::factory());
    bool opened = false;
    h.output->openDevice("", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(opened);
    int status = -1;
    h.output->acquireDevice([&](int s) { status = s; });
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(h.output->loadFile(OutputTrackItem("file://" + wav), 0, true));
    const TrackSlot& slot = h.output->slotAt(0);
    const auto first = std::dynamic_pointer_cast<AudioFileSlotLoader>(slot.loader.load());
    ASSERT_TRUE(first);
    // Held at its last block until it is let go: the first loading is still running here.
    const std::shared_future<void> firstEnded = first->loader().taskFinished;
    ASSERT_TRUE(firstEnded.valid());
    ASSERT_NE(firstEnded.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    ASSERT_TRUE(h.output->loadFile(OutputTrackItem("file://" + wav), 0, true));
    EXPECT_NE(slot.loader, first);
    EXPECT_EQ(firstEnded.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the replaced loading still runs on the slot's buffer";

    ASSERT_TRUE(slot.loader);
    slot.loader->setHold(false);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
        std::chrono::seconds(30)))
        << "loaded " << slot.framesLoaded.load() << " of " << slot.framesExpected.load();
    EXPECT_EQ(slot.framesLoaded.load(), 8820);
    // The first loading, let go now, has nothing left to write.
    first->release();
}

}  // namespace
}  // namespace TestFile_audio_output_LoadedFilesTest
}  // namespace Corvelane::Audio::Testing
