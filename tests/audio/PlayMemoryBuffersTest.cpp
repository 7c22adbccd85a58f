// SPDX-License-Identifier: GPL-3.0-or-later
// What a play leaves in the process once it is over: the blocks its source, decoder and chain
// made go back to the system with them, however large a block freed before them (glibc
// would otherwise serve blocks up to that size from its heaps, where a freed one keeps the
// pages written into it), so that play after play of other formats, lengths and rates adds
// nothing up.

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/SlotHarness.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_PlayMemoryBuffersTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// The process's resident anonymous memory: the heaps and the mappings of its own, not the
// pages of the libraries' code a new path reads in.
// A figure of /proc/self/status ("RssAnon:", "Threads:"), or -1.
long statusFigure(const char* key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

long residentAnonymousKb()
{
    return statusFigure("RssAnon:");
}

// The allocator's arenas: a thread that found every arena taken by another makes one of its own,
// whose first pages stay resident once it is done.
int allocatorArenas()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    if (!out)
        return -1;
    ::malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++arenas;
    std::free(text);
    return arenas;
}

// A device taking PCM at `rates` in 32-bit words (24 valid) and, with `dsdRates`, native DSD
// in bytes at those.
AudioDeviceDescription device(const std::vector<std::uint32_t>& rates, const std::vector<std::uint32_t>& dsdRates = {})
{
    AudioDeviceDescription d;
    d.name = d.modelName = "Memory DAC";
    d.uid = d.modelUid = "test:memory";
    d.channelCount = 2;
    d.channelBitmap = 3;
    d.channelMap = {0, 1};
    d.sampleRates = rates;
    OutputStreamInfo stream;
    stream.channelCount = 2;
    for (auto rate : rates)
        stream.virtualFormats.push_back(StreamFormat::makePcm(rate, 2, 32, 24, false, StreamFormat::nonMixable));
    for (auto rate : dsdRates) {
        stream.virtualFormats.push_back(StreamFormat::makeDsd(rate, 2, 8, StreamFormat::nonMixable | StreamFormat::bigEndian));
        d.sampleRates.push_back(rate);
    }
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    if (!dsdRates.empty())
        d.settings.nativeDsdCapability = NativeDsdCapability::autoDetection;
    return d;
}

struct PlayCase {
    const char* name;
    const char* file;
    AudioDeviceDescription device;
    // The slot's format as the engine imposes it on a PCM route (none: the source's own).
    std::function<void(AudioFileLoader&)> slotFormat;
    // Seconds of the slot's format it holds: less than the track leaves the run unfinished.
    double slotSeconds = 60;
};

std::function<void(AudioFileLoader&)> integerSlot(std::uint32_t rate)
{
    return [rate](AudioFileLoader& loader) { imposeFormat(loader, rate, 32, 24, false); };
}

std::function<void(AudioFileLoader&)> floatSlot(std::uint32_t rate)
{
    return [rate](AudioFileLoader& loader) { imposeFormat(loader, rate, 64, 64, true); };
}

}  // namespace

TEST(PlayMemoryBuffers, APlayOfEveryKindHoldsItsBuffersOutsideTheHeapAndLeavesNoneResident)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    // Past two five-second blocks of the chain, and one for the DSD files.
    ASSERT_TRUE(makeSoxTone(dir.file("t44.wav"), 44100, 2, 12.0, "-b 16"));
    ASSERT_EQ(runCommand("flac -s -f " + shellQuote(dir.file("t44.wav")) + " -o " + shellQuote(dir.file("t44.flac")) +
                         " 2>/dev/null"),
              0);
    ASSERT_TRUE(makeSoxTone(dir.file("t96.wav"), 96000, 2, 12.0, "-b 24"));
    ASSERT_TRUE(makeSoxTone(dir.file("t48.aiff"), 48000, 2, 7.0, "-b 24"));
    ASSERT_TRUE(makeSoxTone(dir.file("t48.wav"), 48000, 2, 7.0, "-b 24"));
    ASSERT_EQ(runCommand("wavpack -q -y " + shellQuote(dir.file("t48.wav")) + " -o " + shellQuote(dir.file("t48.wv"))), 0);
    ASSERT_TRUE(makeDsdFiles(dir.file("d64"), dsdTone(1000, 0.4, 2822400, 8.0, 2), 2822400, 2));

    const AudioDeviceDescription pcm = device({44100, 48000, 88200, 96000, 176400});
    const AudioDeviceDescription dsd = device({44100, 88200, 176400}, {2822400, 5644800});
    const std::vector<PlayCase> cases = {
        {"FLAC into a 32-bit integer slot", "t44.flac", pcm, integerSlot(44100)},
        {"FLAC, the slot holding six seconds of it", "t44.flac", pcm, integerSlot(44100), 6.0},
        {"WAVE at 96 kHz", "t96.wav", pcm, integerSlot(96000)},
        {"FLAC into a 64-bit float slot, six seconds of it", "t44.flac", pcm, floatSlot(44100), 6.0},
        {"WAVE at 96 kHz into a 64-bit float slot, six seconds of it", "t96.wav", pcm, floatSlot(96000), 6.0},
        {"WAVE at 96 kHz, the slot holding six seconds of it", "t96.wav", pcm, integerSlot(96000), 6.0},
        {"AIFF at 48 kHz", "t48.aiff", pcm, integerSlot(48000)},
        {"WavPack at 48 kHz", "t48.wv", pcm, integerSlot(48000)},
        {"DSF as PCM", "d64.dsf", pcm, nullptr},
        {"DSDIFF as PCM", "d64.dff", pcm, nullptr},
        {"DSF as PCM, the slot holding six seconds of it", "d64.dsf", pcm, nullptr, 6.0},
        {"DSF as native DSD", "d64.dsf", dsd, nullptr},
        {"DSF as native DSD, the slot holding six seconds of it", "d64.dsf", dsd, nullptr, 6.0},
        {"DSDIFF as native DSD, the slot holding six seconds of it", "d64.dff", dsd, nullptr, 6.0},
    };

    // Another part of the program let go of a large block: from now on glibc serves blocks up
    // to that size from its heaps, and keeps them there once freed.
    std::free(std::malloc(30 << 20));

    // The bytes of the allocator's heaps in use while the play holds its buffers, over those
    // in use before it.
    auto play = [&](const PlayCase& c, std::int64_t& heldInHeap) {
        const std::int64_t inUse = std::int64_t(::mallinfo2().uordblks);
        auto loader = AudioFileLoader::create(fileUrl(dir.file(c.file)), 2, c.device, "", "");
        ASSERT_TRUE(loader);
        if (c.slotFormat)
            c.slotFormat(*loader);
        ASSERT_TRUE(prepare(*loader));
        SlotHarness slot;
        const StreamFormat& format = loader->outputFormat;
        slot.capacity = std::uint64_t(c.slotSeconds * format.blockAlign * format.sampleRate /
                                      std::max<std::uint32_t>(format.framesPerBlock, 1));
        ASSERT_EQ(loader->startLoading(slot.target()), 0);
        loader->setHold(false);
        waitForTask(*loader);
        Dispatch::MainQueue::instance().runPending();
        EXPECT_GT(slot.loadedFrames.load(), 0);
        EXPECT_EQ(slot.state.load() & SlotFailed, 0u);
        heldInHeap = std::int64_t(::mallinfo2().uordblks) - inUse;
        const std::weak_ptr<AudioFileLoader> gone = loader;
        loader.reset();
        // The loading thread lets go of its run's hold just after the run has said it ended.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return gone.expired(); }, std::chrono::seconds(10)))
            << "the loader outlived its play";
    };
    // Once each before the measures: the loading threads and their heaps start, the codec
    // libraries are loaded, and the tables made once a process are made.
    std::int64_t held = 0;
    for (const PlayCase& c : cases)
        play(c, held);

    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // What freed blocks of earlier plays held goes back first: what this play leaves
        // resident is its own.
        ::malloc_trim(0);
        const long before = residentAnonymousKb();
        const long threadsBefore = statusFigure("Threads:");
        const int arenasBefore = allocatorArenas();
        ASSERT_GT(before, 0);
        play(c, held);
        // Its decoders' and converters' state and the run's small blocks, none of 128 KiB,
        // come to less than 200 KB; the chain's blocks alone are megabytes.
        EXPECT_LT(held, 256 * 1024) << "bytes of the heap held by the play";
        // The small blocks a run takes up again after the trim are a few hundred kilobytes.
        // A worker the pool started for this play alone (its stack, its allocator arena) would
        // show here as well: the threads and arenas are said beside the figure.
        EXPECT_LT(residentAnonymousKb() - before, 512)
            << "kB left resident after the play; threads " << threadsBefore << " before, "
            << statusFigure("Threads:") << " after; allocator arenas " << arenasBefore << " before, "
            << allocatorArenas() << " after";
    }
}

}  // namespace TestFile_audio_PlayMemoryBuffersTest
