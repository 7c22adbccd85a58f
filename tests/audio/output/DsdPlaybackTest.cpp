// SPDX-License-Identifier: GPL-3.0-or-later
// DSD files through the whole engine into the in-process test device: the DSD leaves the
// source exactly, as DoP words or native containers, whatever the gain, polarity and volume
// settings say, and the device idles with the route's own pattern after the track.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_DsdPlaybackTest {
namespace {

using Bytes = std::vector<std::uint8_t>;

AudioDeviceDescription dsdDevice(const std::vector<StreamFormat>& dsdFormats, bool dop)
{
    // A converter model known to take DoP; the device settings come from the settings store.
    AudioDeviceDescription d =
        makeDeviceDescription({{32, 24, false}}, {44100, 88200, 176400}, true, dop ? "Luxman DA-06:0" : "test:0");
    for (const StreamFormat& f : dsdFormats) {
        d.streams[0].virtualFormats.push_back(f);
        d.sampleRates.push_back(f.sampleRate);
    }
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    return d;
}

// ALSA's DSD format at DSD64, as the ALSA hardware describes it.
StreamFormat alsaDsd64(Platform::AlsaSampleFormat format)
{
    return *streamFormatFor(format, 2822400 / (Platform::sampleBytes(format) * 8), 2);
}

struct Case {
    const char* name;
    AudioDeviceDescription device;
    std::uint32_t rate;
    // The device bytes of one unit of raw bytes per channel, and the unit's size.
    std::size_t unitBytes;
    std::function<void(Bytes&, const std::uint8_t*, const std::uint8_t*)> put;
    std::uint8_t idle;
};

// Plays `bytes` bytes a channel of random stereo DSD64 through each case's device and finds
// them there unchanged, the idle pattern after them.
void playsExactly(std::size_t bytes, const std::vector<Case>& cases)
{
    Corvelane::Testing::TempDir dir;
    const Bytes raw = Corvelane::Testing::randomDsd(bytes, 2, 21);
    ASSERT_TRUE(Corvelane::Testing::makeDsdFiles(dir.file("track"), raw, 2822400, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = Corvelane::Testing::stereoDsdInLayout(raw, bytes, c.unitBytes, c.put);
        // Track gain and the software volume's wish must not touch the DSD either.
        EngineHarness h(c.device, {{"CVLReplayGainNormalization", 2}, {"VolumeControlType", 2}});
        h.useLoaderFactory(AudioFileSlotLoader::factory());
        OutputTrackItem item(Corvelane::Testing::fileUrl(dir.file("track.dsf")));
        ASSERT_NO_FATAL_FAILURE(h.startWith(item.location));
        // No next track continues this one: the permit the playback controller would give.
        h.output->slots[0].loader->setHold(false);
        // The device plays what is loaded: the whole track first, so no cycle finds a gap.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return !(h.output->slots[0].state.load() & SlotLoadingBit); }, std::chrono::seconds(20)));
        playThroughEnd(h, bytes * 8);
        h.cycles(4);
        const Bytes recorded = h.recorded(c.rate);
        // Read through plain pointers and the C library's search: the test files are built
        // unoptimised, and the container's calls for each of the megabytes recorded took most
        // of the check's time.
        const auto* const first = static_cast<const std::uint8_t*>(
            memmem(recorded.data(), recorded.size(), expected.data(), expected.size()));
        ASSERT_NE(first, nullptr) << "the track's DSD reached the device unchanged";
        const std::size_t after = std::size_t(first - recorded.data()) + expected.size();
        ASSERT_LT(after, recorded.size()) << "the device ran on after the track";
        bool idle = true;
        for (const std::uint8_t *at = recorded.data() + after, *end = recorded.data() + recorded.size(); at != end; ++at)
            if (*at != c.idle && !(c.idle == 0x96 && (*at == 0 || *at == 0x05 || *at == 0xFA)))
                idle = false;
        EXPECT_TRUE(idle) << "the idle pattern follows the track";
    }
}

// ALSA's native DSD formats: each byte as it was read, each word's bytes in the format's order.
std::vector<Case> alsaNativeCases()
{
    return {
        {"ALSA DSD_U8", dsdDevice({alsaDsd64(Platform::AlsaSampleFormat::dsdU8)}, false), 2822400, 1,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], r[0]}); }, 0xA5},
        {"ALSA DSD_U16_BE", dsdDevice({alsaDsd64(Platform::AlsaSampleFormat::dsdU16be)}, false), 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], l[1], r[0], r[1]}); },
         0x96},
        {"ALSA DSD_U16_LE", dsdDevice({alsaDsd64(Platform::AlsaSampleFormat::dsdU16le)}, false), 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[1], l[0], r[1], r[0]}); },
         0x96},
        {"ALSA DSD_U32_BE", dsdDevice({alsaDsd64(Platform::AlsaSampleFormat::dsdU32be)}, false), 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
         },
         0xA5},
        {"ALSA DSD_U32_LE", dsdDevice({alsaDsd64(Platform::AlsaSampleFormat::dsdU32le)}, false), 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[3], l[2], l[1], l[0], r[3], r[2], r[1], r[0]});
         },
         0xA5},
    };
}

}  // namespace

TEST(DsdPlayback, TheSourcesDsdReachesTheDeviceExactly)
{
    std::vector<Case> cases = {
        {"DoP in 24-in-32", dsdDevice({}, true), 176400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {0, l[1], l[0], 0x05, 0, r[1], r[0], 0x05, 0, l[3], l[2], 0xFA, 0, r[3], r[2], 0xFA});
         },
         0x96},
        {"DSD_U8", dsdDevice({StreamFormat::makeDsd(2822400, 2, 8, StreamFormat::nonMixable | StreamFormat::bigEndian)}, false),
         2822400, 1, [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], r[0]}); },
         0xA5},
        {"DSD_U32_BE",
         dsdDevice({StreamFormat::makeDsd(2822400, 2, 32, StreamFormat::nonMixable | StreamFormat::bigEndian)}, false),
         2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
         },
         0xA5},
    };
    // ALSA keeps the oldest bit high in every byte; little-endian words put the oldest byte last.
    // The engine idles 16-bit containers with the source's own pause pattern.
    for (Case& c : alsaNativeCases())
        cases.push_back(std::move(c));
    playsExactly(2822400 / 8 / 4, cases);  // a quarter second of DSD64
}

// A track longer than the loader's block of five seconds goes into the slot by whole blocks,
// the native containers straight from the read: every byte still lands in its place.
TEST(DsdPlayback, ATrackLongerThanALoadingBlockReachesTheDeviceExactly)
{
    playsExactly(2822400 / 8 * 21 / 4, alsaNativeCases());  // 5.25 s of DSD64
}

}  // namespace TestFile_audio_output_DsdPlaybackTest
}  // namespace Corvelane::Audio::Testing
