// SPDX-License-Identifier: GPL-3.0-or-later
// Every source depth reaches a device of any sample format as that format's samples: a file
// decoded by the loader family plays into the test device, opened shared or exclusively, and
// the device receives the source reduced or widened by the loader's conversion (scaled to the
// device's full scale, truncated toward zero), never the loader's own samples copied as bytes.

#include "audio/output/AudioFileSlotLoader.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_DeviceSampleFormatsTest {
namespace {

struct DeviceFormat {
    const char* name;
    std::uint16_t container;
    std::uint16_t valid;
    bool isFloat;
    std::uint32_t flags;
};

// The device's sample for a source sample held at the top of a 32-bit word (`word`).
std::vector<std::uint8_t> deviceSample(std::int32_t word, const DeviceFormat& f)
{
    std::vector<std::uint8_t> out(f.container / 8);
    if (f.isFloat) {
        const float value = static_cast<float>(static_cast<double>(word) / 2147483648.0);
        std::memcpy(out.data(), &value, 4);
        return out;
    }
    // Truncation toward zero of word / 2^(32 - valid); the loader's converter makes packed and
    // low-aligned 24 bits from the 32-bit scale shifted down, which rounds toward minus infinity
    // (the two differ only for sources wider than 24 bits).
    const int shift = 32 - f.valid;
    const std::int64_t w = word;
    const bool fromThe32BitScale = f.valid == 24 && (f.container == 24 || (f.flags & StreamFormat::alignedLow));
    const std::int64_t value = w >= 0 || fromThe32BitScale ? (w >> shift) : -((-w) >> shift);
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (f.container == 32 && f.valid == 24 && !(f.flags & StreamFormat::alignedLow))
        bits <<= 8;
    for (std::size_t b = 0; b < out.size(); ++b)
        out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    return out;
}

TEST(DeviceSampleFormats, EverySourceDepthReachesEveryDeviceFormatAsItsSamples)
{
    const std::vector<DeviceFormat> formats = {
        {"16-bit", 16, 16, false, 0},
        {"24-bit packed", 24, 24, false, 0},
        {"24 bits low in 32", 32, 24, false, StreamFormat::alignedLow},
        {"24 bits high in 32", 32, 24, false, 0},
        {"32-bit", 32, 32, false, 0},
        {"32-bit float", 32, 32, true, 0},
    };
    struct Access {
        const char* name;
        double hogMode;
        double integerMode;
    };
    const std::vector<Access> accesses = {{"shared", 0, 0}, {"exclusive", 1, 0}, {"exclusive, integer mode", 1, 1}};
    Corvelane::Testing::TempDir dir;
    for (const int bits : {16, 24, 32}) {
        // White noise: every low bit and negative samples, where truncation and a shift differ.
        const std::string wav = dir.file("source" + std::to_string(bits) + ".wav");
        const std::string flac = dir.file("track" + std::to_string(bits) + ".flac");
        const std::string raw = dir.file("words" + std::to_string(bits) + ".raw");
        ASSERT_EQ(Corvelane::Testing::runCommand("sox -R -n -r 44100 -b " + std::to_string(bits) + " -e signed -c 2 '" +
                                                 wav + "' synth 0.25 whitenoise vol 0.7 2>/dev/null"),
                  0);
        ASSERT_EQ(Corvelane::Testing::runCommand("flac -s -f --lax -o '" + flac + "' '" + wav + "' 2>/dev/null"), 0);
        ASSERT_EQ(Corvelane::Testing::runCommand("sox '" + flac + "' -t raw -e signed -b 32 -L '" + raw + "' 2>/dev/null"),
                  0);
        const std::string wordBytes = Corvelane::Testing::readFile(raw);
        std::vector<std::int32_t> words(wordBytes.size() / 4);
        std::memcpy(words.data(), wordBytes.data(), words.size() * 4);
        ASSERT_FALSE(words.empty());

        for (const auto& format : formats) {
            for (const auto& access : accesses) {
                SCOPED_TRACE(std::to_string(bits) + "-bit FLAC to a " + format.name + " device, " + access.name);
                // A device held exclusively runs its own integer formats; a shared one mixes.
                auto device = makeDeviceDescription({{format.container, format.valid, format.isFloat}}, {44100},
                                                    access.hogMode != 0);
                for (auto& f : device.streams[0].virtualFormats)
                    f.flags |= format.flags;
                device.streams[0].physicalFormats = device.streams[0].virtualFormats;
                EngineHarness h(device, {{"HogMode", access.hogMode}, {"IntegerMode", access.integerMode}});
                h.useLoaderFactory(AudioFileSlotLoader::factory());
                h.startWith("file://" + flac);
                ASSERT_EQ(h.output->integerMode, access.integerMode != 0 && !format.isFloat);
                const TrackSlot& slot = h.output->slotAt(0);
                ASSERT_TRUE(slot.loader);
                slot.loader->setHold(false);
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                    [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
                    std::chrono::seconds(10)));
                playThroughEnd(h, words.size() / 2);
                ASSERT_EQ(h.client->finishedSlots, std::vector<int>{0});

                const auto got = h.recorded(44100);
                const std::size_t sampleBytes = format.container / 8;
                ASSERT_GE(got.size(), words.size() * sampleBytes) << "every frame reached the device";
                std::size_t wrong = 0;
                std::string first;
                for (std::size_t i = 0; i < words.size(); ++i) {
                    const auto expected = deviceSample(words[i], format);
                    if (std::memcmp(got.data() + i * sampleBytes, expected.data(), sampleBytes) != 0 && wrong++ == 0)
                        first = "sample " + std::to_string(i) + " of source word " + std::to_string(words[i]);
                }
                EXPECT_EQ(wrong, 0u) << "samples differing from the source in the device's format, first: " << first;
            }
        }
    }
}

}  // namespace
}  // namespace TestFile_audio_output_DeviceSampleFormatsTest
}  // namespace Corvelane::Audio::Testing
