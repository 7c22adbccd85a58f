// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a track into a slot: the slot receives the device's format exactly, channels land
// where the device map says, gain and polarity apply, integer formats saturate, rate
// conversion keeps the signal, consecutive tracks join without a seam, seeks land on the
// requested frame, and bad files fail cleanly.

#include "tests/support/SourceTree.h"
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "audio/conversion/RateConverter.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/TrackSourceInfo.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/tags/TrackFileInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/SlotHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_LoadingTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// Reference samples of a file as 24-bit values, decoded by ffmpeg. The cases of one shape
// decode copies of the same bytes: ffmpeg's samples are kept for those bytes, and it runs once
// for each shape instead of once for each case.
std::vector<std::int32_t> reference24(const TempDir& dir, const std::string& path)
{
    const std::string raw = dir.file("ref.raw");
    const std::string samples = keptAnswer(path, "ffmpeg -v error -y -i {file} -f s32le", [&] {
        EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(path) + " -f s32le " + shellQuote(raw)), 0);
        return readFile(raw);
    });
    std::ofstream(raw, std::ios::binary) << samples;
    auto values = readRawIntegers(raw, 4);
    for (auto& v : values)
        v >>= 8;
    return values;
}

// The tone (sox, no dither) and its FLAC are the same bytes for the same shape every time: each
// shape is made once a run and every test takes copies of its own, so no test's file is another's.
std::string makeFlac(const TempDir& dir, const std::string& name, int rate, int channels, double seconds, int bits = 24)
{
    struct Original {
        std::string wav, flac;
    };
    static std::mutex lock;
    static TempDir originals;
    static std::map<std::tuple<int, int, double, int>, Original> made;
    Original original;
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto key = std::make_tuple(rate, channels, seconds, bits);
        if (const auto found = made.find(key); found != made.end()) {
            original = found->second;
        } else {
            const std::string base = originals.file(std::to_string(made.size()));
            original = {base + ".wav", base + ".flac"};
            const bool toneMade = makeSoxTone(original.wav, rate, channels, seconds, "-b " + std::to_string(bits));
            EXPECT_TRUE(toneMade);
            const int encoded =
                runCommand("flac -s -f " + shellQuote(original.wav) + " -o " + shellQuote(original.flac) + " 2>/dev/null");
            EXPECT_EQ(encoded, 0);
            if (toneMade && encoded == 0)
                made.emplace(key, original);
        }
    }
    const std::string wav = dir.file(name + ".wav");
    const std::string flac = dir.file(name + ".flac");
    std::error_code ignored;
    std::filesystem::copy_file(original.wav, wav, std::filesystem::copy_options::overwrite_existing, ignored);
    std::filesystem::copy_file(original.flac, flac, std::filesystem::copy_options::overwrite_existing, ignored);
    return flac;
}

AudioDeviceDescription deviceWith(std::uint32_t channels, std::vector<std::int32_t> map)
{
    AudioDeviceDescription device;
    device.channelCount = channels;
    device.channelBitmap = channels >= 64 ? ~0ull : ((1ull << channels) - 1);
    device.channelMap = std::move(map);
    return device;
}

// Loads the whole track into the slot and waits for the run to end.
void loadWhole(AudioFileLoader& loader, SlotHarness& slot)
{
    ASSERT_TRUE(prepare(loader));
    ASSERT_EQ(loader.startLoading(slot.target()), 0);
    // No next track continues this one: the permit the playback controller would give.
    loader.setHold(false);
    waitForTask(loader);
    Dispatch::MainQueue::instance().runPending();
}

template <typename T>
T readAt(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct FormatCase {
    const char* name;
    std::uint16_t container;
    std::uint16_t valid;
    bool isFloat;
    std::uint32_t flags;
    double gain;
    bool invert;
    double seconds = 0.7;
    // The track's comment asks for inverted polarity, and the user lets comments decide.
    bool invertByComment = false;
};

const FormatCase FormatCases[] = {
    {"int16", 16, 16, false, 0, 1.0, false},
    {"int24_packed", 24, 24, false, 0, 1.0, false},
    {"int24_in_32", 32, 24, false, 0, 1.0, false},
    {"int24_in_32_low_big_endian", 32, 24, false, 3, 1.0, false},
    {"int32", 32, 32, false, 0, 1.0, false},
    {"float32_plain", 32, 32, true, 0, 1.0, false},
    {"int24_gain_and_polarity", 32, 24, false, 0, 0.5, true},
    {"float32_gain_and_polarity", 32, 32, true, 0, 0.5, true},
    {"int16_gain_saturates", 16, 16, false, 0, 4.0, false},
    // Longer than the loading task's five-second blocks, so whole blocks pass through in pieces.
    {"int24_in_32_gain_and_polarity_long", 32, 24, false, 0, 0.5, true, 11.3},
    {"int32_long", 32, 32, false, 0, 1.0, false, 11.3},
    // Whole blocks that nothing changes go from the decoder's integers straight into the slot.
    {"int16_long", 16, 16, false, 0, 1.0, false, 11.3},
    {"int24_packed_long", 24, 24, false, 0, 1.0, false, 11.3},
    {"int24_in_32_long", 32, 24, false, 0, 1.0, false, 11.3},
    {"int24_in_32_low_long", 32, 24, false, 2, 1.0, false, 11.3},
    {"int24_in_32_polarity_long", 32, 24, false, 0, 1.0, true, 11.3},
    {"int24_in_32_big_endian_long", 32, 24, false, 1, 1.0, false, 11.3},
    // Polarity is its own step: it applies with the gain off.
    {"int24_in_32_polarity_without_gain", 32, 24, false, 0, 1.0, true},
    {"float32_polarity_without_gain", 32, 32, true, 0, 1.0, true},
    {"int24_polarity_by_comment", 32, 24, false, 0, 1.0, false, 0.7, true},
    {"float32_polarity_by_comment", 32, 32, true, 0, 1.0, false, 0.7, true},
    // The comment and the device setting cancel out.
    {"int24_polarity_by_comment_and_device", 32, 24, false, 0, 1.0, true, 0.7, true},
    {"int24_packed_big_endian", 24, 24, false, 1, 1.0, false},
};

class SlotFormatTest : public ::testing::TestWithParam<FormatCase> {};

// The value the slot must hold for one source sample, computed from the definition.
std::int64_t expectedInteger(double x, int valid)
{
    const double scaled = x * std::ldexp(1.0, valid - 1);
    const double high = std::ldexp(1.0, valid - 1) - 1;
    const double low = -std::ldexp(1.0, valid - 1);
    return std::int64_t(std::trunc(std::clamp(scaled, low, high)));
}

TEST_P(SlotFormatTest, SlotHoldsTheDeviceFormatExactly)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string flac = makeFlac(dir, "a", 44100, 2, c.seconds);
    const auto ref = reference24(dir, flac);
    auto device = deviceWith(2, {0, 1});
    device.settings.invertPolarity = c.invert;
    std::shared_ptr<AudioFileLoader> loader;
    if (c.invertByComment) {
        Util::UserDefaults::setInteger("InvertPolarityByTrackComment", 1);
        loader = std::make_shared<FlacDecoderSource>(fileUrl(flac), 2, "", false);
        loader->fileInfo = std::make_shared<Tags::TrackFileInfo>(flac);
        loader->fileInfo->comment = "mastered with INVERTPOLARITY set";
        loader->device = device;
        const bool opened = loader->openForDevice();
        Util::UserDefaults::removeValue("InvertPolarityByTrackComment");
        ASSERT_TRUE(opened);
    } else {
        loader = AudioFileLoader::create(fileUrl(flac), 2, device, "", "");
    }
    ASSERT_TRUE(loader);
    const bool inverted = c.invert != c.invertByComment;
    loader->gain = c.gain;
    loader->gainEnabled = c.gain != 1.0;
    if (!(c.isFloat && c.container == 32))
        imposeFormat(*loader, 44100, c.container, c.valid, c.isFloat, c.flags);
    SlotHarness slot;
    loadWhole(*loader, slot);
    EXPECT_EQ(slot.state.load() & (SlotLoading | SlotFailed), 0u);
    EXPECT_TRUE(slot.state.load() & SlotComplete);
    ASSERT_EQ(std::size_t(slot.loadedFrames.load()) * 2, ref.size());
    EXPECT_EQ(slot.targetFrames.load(), slot.loadedFrames.load());
    const auto bytes = slot.bytes(*loader);
    const std::size_t width = c.container / 8;
    const bool big = c.flags & 1;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        double x = ref[i] / 8388608.0 * c.gain;
        if (inverted)
            x = -x;
        const std::uint8_t* p = bytes.data() + i * width;
        if (c.isFloat) {
            ASSERT_EQ(readAt<float>(p), float(float(ref[i] / 8388608.0) * float(c.gain)) * (inverted ? -1.0f : 1.0f)) << i;
            continue;
        }
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < width; ++b)
            word |= std::uint32_t(p[big ? width - 1 - b : b]) << (8 * b);
        std::int64_t got;
        if (c.container == 32 && c.valid == 24)
            got = (c.flags & 2) ? std::int64_t(std::int32_t(word << 8) >> 8) : std::int64_t(std::int32_t(word) >> 8);
        else
            got = std::int64_t(std::int32_t(word << (32 - 8 * width)) >> (32 - 8 * width));
        ASSERT_EQ(got, expectedInteger(x, c.valid)) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SlotFormatTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MapCase {
    const char* name;
    int sourceChannels;
    std::uint32_t deviceChannels;
    std::vector<std::int32_t> deviceMap;
    // For each slot channel, the source channel it must carry (-1: silence).
    std::vector<int> expectedSource;
    // Past the loading task's five-second block, whole blocks take the integer path when the
    // channels pass through as they are.
    double seconds = 0.4;
};

const MapCase MapCases[] = {
    {"mono_on_stereo", 1, 2, {0, 1}, {0, 0}},
    {"stereo_swapped", 2, 2, {1, 0}, {1, 0}},
    {"six_on_six_reordered", 6, 6, {0, 1, 4, 5, 2, 3}, {0, 1, 4, 5, 2, 3}},
    {"six_on_stereo_device", 6, 2, {0, 1}, {0, 1}},
    {"stereo_long", 2, 2, {0, 1}, {0, 1}, 5.6},
    {"mono_on_stereo_long", 1, 2, {0, 1}, {0, 0}, 5.6},
    {"stereo_swapped_long", 2, 2, {1, 0}, {1, 0}, 5.6},
    {"six_on_stereo_device_long", 6, 2, {0, 1}, {0, 1}, 5.6},
};

class ChannelMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(ChannelMapTest, ChannelsLandWhereTheDeviceMapSays)
{
    const MapCase& c = GetParam();
    TempDir dir;
    const std::string flac = makeFlac(dir, "m", 48000, c.sourceChannels, c.seconds);
    const auto ref = reference24(dir, flac);
    auto device = deviceWith(c.deviceChannels, c.deviceMap);
    auto loader = AudioFileLoader::create(fileUrl(flac), int(c.deviceChannels), device, "", "");
    ASSERT_TRUE(loader);
    imposeFormat(*loader, 48000, 32, 24, false);
    SlotHarness slot;
    loadWhole(*loader, slot);
    const std::size_t frames = ref.size() / std::size_t(c.sourceChannels);
    ASSERT_EQ(std::size_t(slot.loadedFrames.load()), frames);
    const auto bytes = slot.bytes(*loader);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t k = 0; k < c.deviceChannels; ++k) {
            const std::int32_t got = readAt<std::int32_t>(bytes.data() + (f * c.deviceChannels + k) * 4) >> 8;
            const int source = c.expectedSource[k];
            const std::int32_t want = source < 0 ? 0 : ref[f * std::size_t(c.sourceChannels) + std::size_t(source)];
            ASSERT_EQ(got, want) << "frame " << f << " channel " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelMapTest, ::testing::ValuesIn(MapCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct GaplessCase {
    const char* name;
    std::uint32_t deviceRate;
    std::uint16_t container;
    std::uint16_t valid;
    bool isFloat;
    int converterKind;
    double seconds = 2.5;
    int split = 54437;  // no multiple of any block size
    double gain = 1.0;
    bool invert = false;
    std::uint32_t sourceRate = 44100;
};

const GaplessCase GaplessCases[] = {
    {"r8brain_44k_to_96k", 96000, 32, 24, false, 3},
    {"sox_44k_to_192k", 192000, 32, 32, false, 2},
    {"same_rate_integer", 44100, 24, 24, false, 3},
    {"same_rate_float_plain", 44100, 32, 32, true, 3},
    // Both tracks longer than one five-second loading block.
    {"same_rate_integer_long", 44100, 32, 24, false, 3, 12.5, 277837},
    // Gain and polarity apply to the carried-over frames at the head of the next track's
    // blocks exactly where one run over the joined tracks applies them.
    {"r8brain_44k_to_96k_gain_and_polarity", 96000, 32, 24, false, 3, 2.5, 54437, 0.5, true},
    {"sox_44k_to_192k_polarity", 192000, 32, 32, false, 2, 2.5, 54437, 1.0, true},
    {"same_rate_integer_long_gain_and_polarity", 44100, 32, 24, false, 3, 12.5, 277837, 0.5, true},
    {"same_rate_float_plain_gain_and_polarity", 44100, 32, 32, true, 3, 2.5, 54437, 0.5, true},
    // High-rate tracks played at their own rate: the boundary lands on the split frame itself.
    {"same_rate_96k_integer", 96000, 32, 24, false, 3, 2.5, 118499, 1.0, false, 96000},
    {"same_rate_192k_integer", 192000, 32, 24, false, 3, 2.5, 237001, 1.0, false, 192000},
    {"same_rate_192k_float_gain", 192000, 32, 32, true, 3, 2.5, 237001, 0.5, false, 192000},
};

class GaplessTest : public ::testing::TestWithParam<GaplessCase> {};

// Two consecutive tracks through one chain give exactly what one run over the joined
// tracks gives: no gap, no overlap, no click at the boundary.
TEST_P(GaplessTest, ConsecutiveTracksJoinWithoutASeam)
{
    const GaplessCase& c = GetParam();
    TempDir dir;
    // The tone, its two parts and the three encodings made once for the build folders.
    const std::string whole = cachedFixtureFile(soxToneRecipe(c.sourceRate, 2, c.seconds, "-b 24"), ".wav");
    ASSERT_FALSE(whole.empty());
    const std::string split = std::to_string(c.split) + "s";
    // The part `trim` cuts out of the tone, encoded by flac from a WAV file of its own.
    auto encode = [&](const std::string& name, const std::string& trim) {
        const std::string flac = dir.file(name + ".flac");
        const std::string wav = trim.empty() ? shellQuote(whole) : "\"$part\"";
        const std::string cut = trim.empty() ? std::string()
                                             : "part=$(mktemp --suffix=.wav) && sox " + shellQuote(whole) +
                                                   " \"$part\" trim " + trim + " && ";
        EXPECT_EQ(makeFixtureFile(flac, "{ " + cut + "flac -s -f " + wav + " -o {out} 2>/dev/null; status=$?; " +
                                            (trim.empty() ? "" : "rm -f \"$part\"; ") + "exit $status; }"),
                  0);
        return flac;
    };
    const std::string fa = encode("a", "0 " + split), fb = encode("b", split), fw = encode("whole", "");
    auto device = deviceWith(2, {0, 1});
    device.settings.processing.srcModel = SrcModel(c.converterKind);
    device.settings.processing.sox.phase = 50;
    device.settings.invertPolarity = c.invert;
    auto open = [&](const std::string& path) {
        auto loader = AudioFileLoader::create(fileUrl(path), 2, device, "", "");
        EXPECT_TRUE(loader);
        if (!loader)
            return loader;
        loader->gain = c.gain;
        loader->gainEnabled = c.gain != 1.0;
        if (!(c.isFloat && c.container == 32))
            imposeFormat(*loader, c.deviceRate, c.container, c.valid, c.isFloat);
        return loader;
    };

    SlotHarness reference(0);
    auto single = open(fw);
    ASSERT_TRUE(single);
    loadWhole(*single, reference);
    ASSERT_TRUE(reference.state.load() & SlotComplete);

    SlotHarness first(0), second(1);
    auto one = open(fa);
    auto two = open(fb);
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(prepare(*one));
    ASSERT_EQ(one->startLoading(first.target()), 0);
    one->setHold(true);  // the next track continues this chain
    waitForTask(*one);
    ASSERT_TRUE(two->prepareConversion());
    one->handChainTo(*two);
    if (!one->chain) {
        ASSERT_EQ(two->prepareProcessing(nullptr, false), 0);
    }
    ASSERT_EQ(two->startLoading(second.target()), 0);
    two->setHold(false);
    waitForTask(*two);
    Dispatch::MainQueue::instance().runPending();

    EXPECT_EQ(first.state.load() & (SlotLoading | SlotFailed), 0u);
    EXPECT_EQ(second.state.load() & (SlotLoading | SlotFailed), 0u);
    EXPECT_EQ(first.targetFrames.load(), first.loadedFrames.load());
    const auto joined = first.bytes(*one) + second.bytes(*two);
    const auto expected = reference.bytes(*single);
    ASSERT_EQ(joined.size(), expected.size());
    EXPECT_TRUE(joined == expected);
    // The joined bytes alone would not notice frames moved from one slot to the other: the
    // first slot ends exactly at the split, carried to the device rate.
    EXPECT_EQ(first.loadedFrames.load(), std::int64_t(c.split) * c.deviceRate / c.sourceRate);
    if (c.gain != 1.0 || c.invert) {
        // The steps really ran: the same track without them differs.
        device.settings.invertPolarity = false;
        auto plain = AudioFileLoader::create(fileUrl(fw), 2, device, "", "");
        ASSERT_TRUE(plain);
        if (!(c.isFloat && c.container == 32))
            imposeFormat(*plain, c.deviceRate, c.container, c.valid, c.isFloat);
        SlotHarness untouched(0);
        loadWhole(*plain, untouched);
        EXPECT_FALSE(untouched.bytes(*plain) == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, GaplessTest, ::testing::ValuesIn(GaplessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A track whose data ends seconds before its header says, inside a whole loading block, while
// the next track waits to continue the chain: the slot holds every frame there is, completes,
// and the next track starts cleanly in its own slot.
TEST(GaplessTest, TrackEndingEarlyInsideABlockStillHandsOver)
{
    TempDir dir;
    // An AIFF file whose header keeps announcing more frames than the cut leaves (our WAVE
    // reader measures the data it finds instead).
    const std::string cut = dir.file("cut.aiff");
    ASSERT_TRUE(makeSoxTone(cut, 44100, 2, 12.0, "-b 24"));
    // 6 bytes a frame after the header: keep 7.2 seconds of the 12 the header announces.
    const auto header = std::filesystem::file_size(cut) - 6u * 12 * 44100;
    ASSERT_EQ(runCommand("truncate -s " + std::to_string(header + 6 * 317520) + " " + shellQuote(cut)), 0);
    const std::string next = makeFlac(dir, "next", 44100, 2, 1.0);
    const auto cutReference = reference24(dir, cut);
    const auto nextReference = reference24(dir, next);
    ASSERT_EQ(cutReference.size(), 2u * 317520);

    auto device = deviceWith(2, {0, 1});
    auto one = AudioFileLoader::create(fileUrl(cut), 2, device, "", "");
    auto two = AudioFileLoader::create(fileUrl(next), 2, device, "", "");
    ASSERT_TRUE(one && two);
    imposeFormat(*one, 44100, 32, 24, false);
    imposeFormat(*two, 44100, 32, 24, false);
    ASSERT_GT(one->endFrame - one->startFrame, 317520);
    SlotHarness first(0), second(1);
    ASSERT_TRUE(prepare(*one));
    ASSERT_EQ(one->startLoading(first.target()), 0);
    one->setHold(true);
    waitForTask(*one);
    ASSERT_TRUE(two->prepareConversion());
    one->handChainTo(*two);
    ASSERT_EQ(two->startLoading(second.target()), 0);
    two->setHold(false);
    waitForTask(*two);
    Dispatch::MainQueue::instance().runPending();

    for (SlotHarness* slot : {&first, &second}) {
        EXPECT_EQ(slot->state.load() & (SlotLoading | SlotFailed), 0u);
        EXPECT_TRUE(slot->state.load() & SlotComplete);
        EXPECT_EQ(slot->targetFrames.load(), slot->loadedFrames.load());
    }
    auto words = [](const std::vector<std::uint8_t>& bytes) {
        std::vector<std::int32_t> values(bytes.size() / 4);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = readAt<std::int32_t>(bytes.data() + 4 * i) >> 8;
        return values;
    };
    EXPECT_TRUE(words(first.bytes(*one)) == cutReference);
    EXPECT_TRUE(words(second.bytes(*two)) == nextReference);
}

struct DrainCase {
    const char* name;
    int converterKind;
    std::uint32_t deviceRate;
    int frames;  // of the 44.1 kHz track
};

const DrainCase DrainCases[] = {
    {"r8brain_to_96k", 3, 96000, 54437},
    {"sox_to_96k", 2, 96000, 54437},
    {"r8brain_to_192k", 3, 192000, 54437},
    {"sox_to_192k", 2, 192000, 54437},
    // Past one loading block: the drain belongs to the last block only.
    {"r8brain_to_192k_past_a_block", 3, 192000, 277837},
    {"sox_to_96k_past_a_block", 2, 96000, 277837},
    // Shorter than the converter's own delay: nearly all of the track comes from the drain.
    {"r8brain_to_96k_shorter_than_the_delay", 3, 96000, 100},
    {"sox_to_192k_shorter_than_the_delay", 2, 192000, 100},
};

class DrainTest : public ::testing::TestWithParam<DrainCase> {};

// A track that nothing continues drains its converter's tail into its own slot, and the byte cap
// lets the whole tail in: the slot holds the track's converted length, frames x device rate /
// 44100 rounded to the nearest frame as both converters give it, never a frame more or less.
TEST_P(DrainTest, SlotEndsAtTheConvertedLength)
{
    const DrainCase& c = GetParam();
    TempDir dir;
    const std::string tone = dir.file("tone.wav"), cut = dir.file("cut.wav");
    ASSERT_TRUE(makeSoxTone(tone, 44100, 2, 7.0, "-b 24"));
    ASSERT_EQ(runCommand("sox " + shellQuote(tone) + " " + shellQuote(cut) + " trim 0 " + std::to_string(c.frames) + "s"), 0);
    const std::string flac = dir.file("cut.flac");
    ASSERT_EQ(runCommand("flac -s -f " + shellQuote(cut) + " -o " + shellQuote(flac) + " 2>/dev/null"), 0);
    auto device = deviceWith(2, {0, 1});
    device.settings.processing.srcModel = SrcModel(c.converterKind);
    auto loader = AudioFileLoader::create(fileUrl(flac), 2, device, "", "");
    ASSERT_TRUE(loader);
    imposeFormat(*loader, c.deviceRate, 32, 24, false);
    SlotHarness slot;
    loadWhole(*loader, slot);
    EXPECT_TRUE(slot.state.load() & SlotComplete);
    EXPECT_EQ(slot.state.load() & (SlotLoading | SlotFailed), 0u);
    EXPECT_EQ(slot.targetFrames.load(), slot.loadedFrames.load());
    EXPECT_EQ(slot.loadedFrames.load(), (std::int64_t(c.frames) * c.deviceRate + 22050) / 44100);
    // The drained tail is the track's own sound, not silence padding: the last tenth of a
    // millisecond still carries the tone.
    const auto bytes = slot.bytes(*loader);
    const std::size_t frames = bytes.size() / 8;
    ASSERT_GT(frames, 20u);
    std::int32_t loudest = 0;
    for (std::size_t f = frames - 20; f < frames; ++f)
        loudest = std::max(loudest, std::abs(readAt<std::int32_t>(bytes.data() + f * 8) >> 8));
    EXPECT_GT(loudest, 0);
}

INSTANTIATE_TEST_SUITE_P(Converters, DrainTest, ::testing::ValuesIn(DrainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A converted slot keeps the tone: the chain's output equals the converter run on its own.
// The resident pages of [at, at + bytes), whole pages from `at` (page-aligned).
std::size_t residentPages(const void* at, std::size_t bytes)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((bytes + page - 1) / page);
    if (present.empty() || ::mincore(const_cast<void*>(at), bytes, present.data()) != 0)
        return 0;
    return std::size_t(std::count_if(present.begin(), present.end(), [](unsigned char p) { return p & 1; }));
}

TEST(ChainPagesTest, AWholeTrackInItsSlotLeavesTheChainsBlocksWithoutResidentPages)
{
    // The player's slot of 64-bit floats, as at a 96 and a 192 kHz track and through the rate
    // converter; longer than one five-second block, so every block was written in full.
    const struct Case {
        const char* name;
        int fileRate;
        std::uint32_t slotRate;
        double seconds;
    } cases[] = {
        {"96 kHz as it is", 96000, 96000, 11.0},
        {"192 kHz as it is", 192000, 192000, 6.0},
        {"44.1 converted to 96 kHz", 44100, 96000, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string flac = makeFlac(dir, "p", c.fileRate, 2, c.seconds);
        auto loader = AudioFileLoader::create(fileUrl(flac), 2, deviceWith(2, {0, 1}), "", "");
        ASSERT_TRUE(loader);
        imposeFormat(*loader, c.slotRate, 64, 64, true);
        SlotHarness slot;
        slot.capacity = 256ull * 1024 * 1024;
        loadWhole(*loader, slot);
        EXPECT_EQ(slot.state.load() & (SlotLoading | SlotFailed), 0u);
        EXPECT_NEAR(double(slot.loadedFrames.load()), c.seconds * c.slotRate, 2.0);
        // The last frames are in the slot as they left the chain.
        const auto bytes = slot.bytes(*loader);
        double loudest = 0;
        for (std::size_t i = bytes.size() - 8 * 4096; i < bytes.size(); i += 8)
            loudest = std::max(loudest, std::abs(readAt<double>(bytes.data() + i)));
        EXPECT_GT(loudest, 0.01);
        ASSERT_TRUE(loader->chain);
        std::size_t resident = 0, mapped = 0;
        for (const auto& [block, size] : loader->chain->mappedBlocks) {
            resident += residentPages(block, size);
            mapped += size;
        }
        EXPECT_GT(mapped, std::size_t(c.slotRate) * 5 * 8) << "five seconds a channel";
        ASSERT_NE(loader->chain->interleavedBuffer, nullptr);
        resident += residentPages(loader->chain->interleavedBuffer, std::size_t(loader->chain->interleavedBytes) / 4096 * 4096);
        EXPECT_EQ(resident, 0u);
    }
}

TEST(RateConversionChainTest, SlotHoldsTheConvertedSignal)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "r", 44100, 1, 1.0);
    const auto ref = reference24(dir, flac);
    auto device = deviceWith(2, {0, 1});
    auto loader = AudioFileLoader::create(fileUrl(flac), 2, device, "", "");
    ASSERT_TRUE(loader);
    imposeFormat(*loader, 192000, 32, 32, true);
    loader->integerOutput = true;
    SlotHarness slot;
    loadWhole(*loader, slot);
    const double expectedLength = double(ref.size()) * 192000 / 44100;
    EXPECT_NEAR(double(slot.loadedFrames.load()), expectedLength, 1.0);
    std::vector<double> input(ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i)
        input[i] = ref[i] / 8388608.0;
    auto converter = RateConverter::createR8brain(44100, 192000, input.size(), R8brainSettings{99.5, 218.0, true});
    std::vector<double> out(std::size_t(converter->maxOutput()));
    auto n = converter->process(input.data(), std::int64_t(input.size()), out.data(), converter->maxOutput());
    n += converter->flush(out.data() + n, converter->maxOutput() - n);
    ASSERT_EQ(n, slot.loadedFrames.load());
    const auto bytes = slot.bytes(*loader);
    for (std::int64_t f = 0; f < n; ++f) {
        const float left = readAt<float>(bytes.data() + std::size_t(f) * 8);
        const float right = readAt<float>(bytes.data() + std::size_t(f) * 8 + 4);
        ASSERT_EQ(left, float(std::clamp(out[std::size_t(f)], -1.0, 0.9999999995343387))) << f;
        ASSERT_EQ(left, right) << "mono reaches both channels";
    }
}

struct SeekCase {
    const char* name;
    const char* make;  // {in} -> {out}
    const char* ext;
};

const SeekCase SeekCases[] = {
    {"flac", "flac -s -f {in} -o {out} 2>/dev/null", "flac"},
    // Read through a view that leaves the cover out: seeks land on the same frames.
    {"flac_large_cover",
     "f={out} && flac -s -f {in} -o \"$f\" 2>/dev/null && head -c 300000 /dev/urandom > \"$f.jpg\" && "
     "metaflac --import-picture-from=\"3|image/jpeg||320x320x24|$f.jpg\" \"$f\"",
     "flac"},
    {"wavpack", "wavpack -q -y {in} -o {out}", "wv"},
    {"wav", "cp {in} {out}", "wav"},
    {"alac", "ffmpeg -v error -y -i {in} -c:a alac {out}", "m4a"},
    {"ape_fixture", "", "ape"},
};

class SeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, LoadingStartsAtTheRequestedFrame)
{
    const SeekCase& c = GetParam();
    TempDir dir;
    std::string path;
    if (std::string(c.make).empty()) {
        path = Corvelane::Testing::sourceDir() + "/tests/fixtures/audio/tone-44100-16-stereo.ape";
    } else {
        const std::string wav = dir.file("source.wav");
        path = dir.file(std::string("s.") + c.ext);
        ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 1.5, "-b 24"));
        std::string command = c.make;
        command.replace(command.find("{in}"), 4, shellQuote(wav));
        command.replace(command.find("{out}"), 5, shellQuote(path));
        ASSERT_EQ(runCommand(command), 0);
    }
    const auto ref = reference24(dir, path);
    auto loader = AudioFileLoader::create(fileUrl(path), 2, deviceWith(2, {0, 1}), "", "");
    ASSERT_TRUE(loader);
    imposeFormat(*loader, 44100, 32, 24, false);
    ASSERT_TRUE(prepare(*loader));
    for (const std::int64_t frame : {12345, 4096, 20000, 0}) {
        SlotHarness slot;
        ASSERT_EQ(loader->startLoadingTask(std::uint64_t(frame), frame, slot.target()), 0);
        loader->setHold(false);
        waitForTask(*loader);
        const std::size_t frames = ref.size() / 2 - std::size_t(frame);
        ASSERT_EQ(std::size_t(slot.loadedFrames.load()), frames) << frame;
        const auto bytes = slot.bytes(*loader);
        for (std::size_t i = 0; i < frames * 2; ++i)
            ASSERT_EQ(readAt<std::int32_t>(bytes.data() + i * 4) >> 8, ref[std::size_t(frame) * 2 + i])
                << "seek to " << frame << " sample " << i;
    }
    Dispatch::MainQueue::instance().runPending();
}

INSTANTIATE_TEST_SUITE_P(Sources, SeekTest, ::testing::ValuesIn(SeekCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FLAC whose stream information claims 2^36 - 1 samples for its 3 s of sound: the library
// reads its true length, the loader takes it too, and a seek 0.1 s before the sound's end
// loads exactly those last 0.1 s, the samples the sound has there.
TEST(AbsurdFlacLengthTest, TheFramesLengthIsTheTrackLengthAndASeekNearTheEndPlaysIt)
{
    TempDir dir;
    const std::string wav = dir.file("source.wav");
    const std::string honest = dir.file("honest.flac");
    const std::string claiming = dir.file("claiming.flac");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 3.0, "-b 24"));
    ASSERT_EQ(runCommand("flac -s -f " + shellQuote(wav) + " -o " + shellQuote(honest) + " 2>/dev/null"), 0);
    const auto ref = reference24(dir, honest);
    const std::int64_t realFrames = 3 * 44100;
    ASSERT_EQ(ref.size(), std::size_t(realFrames) * 2);
    ASSERT_TRUE(writeFlacClaimingEverySample(honest, claiming));

    Tags::TrackFileInfo info(claiming);
    ASSERT_TRUE(info.read());
    EXPECT_EQ(info.totalFrames, std::uint64_t(realFrames));
    EXPECT_NEAR(info.duration, 3.0, 0.001);
    // The honest file reads as it did.
    Tags::TrackFileInfo honestInfo(honest);
    ASSERT_TRUE(honestInfo.read());
    EXPECT_EQ(honestInfo.totalFrames, std::uint64_t(realFrames));

    auto loader = AudioFileLoader::create(fileUrl(claiming), 2, deviceWith(2, {0, 1}), "", "");
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->totalFrames, realFrames);
    imposeFormat(*loader, 44100, 32, 24, false);
    ASSERT_TRUE(prepare(*loader));
    const std::int64_t from = realFrames - 4410;
    SlotHarness slot;
    ASSERT_EQ(loader->startLoadingTask(std::uint64_t(from), from, slot.target()), 0);
    loader->setHold(false);
    waitForTask(*loader);
    ASSERT_EQ(slot.loadedFrames.load(), 4410);
    EXPECT_TRUE(slot.state.load() & SlotComplete);
    const auto loaded = slot.bytes(*loader);
    for (std::size_t i = 0; i < 4410 * 2; ++i)
        ASSERT_EQ(readAt<std::int32_t>(loaded.data() + i * 4) >> 8, ref[std::size_t(from) * 2 + i]) << "sample " << i;
    Dispatch::MainQueue::instance().runPending();
}

// A float slot at the source's rate reads a track that starts a few frames into its file from
// the file's head and drops the frames before the start. Here the file's data ends before the
// track's first frame (the header announces more than a damaged file holds), so the first read
// is shorter than the frames to drop: the slot ends empty and complete, never with a negative
// count of frames moved.
TEST(LeadingSkipTest, TrackStartingPastTheRealEndOfTheDataLoadsEmpty)
{
    TempDir dir;
    const std::string cut = dir.file("cut.aiff");
    ASSERT_TRUE(makeSoxTone(cut, 44100, 2, 1.0, "-b 24"));
    // 6 bytes a frame after the header: keep 2000 of the 44100 frames the header announces.
    const auto header = std::filesystem::file_size(cut) - 6u * 44100;
    ASSERT_EQ(runCommand("truncate -s " + std::to_string(header + 6 * 2000) + " " + shellQuote(cut)), 0);

    auto loader = AudioFileLoader::create(fileUrl(cut), 2, deviceWith(2, {0, 1}), "", "");
    ASSERT_TRUE(loader);
    ASSERT_EQ(loader->totalFrames, 44100);
    Data::TrackSourceInfo track;
    track.startFrame = 3000;  // within the frames the plain path drops after reading
    track.lastFrame = 40000;
    loader->applyTrackSourceInfo(track);
    ASSERT_EQ(loader->startFrame, 3000);
    // No format imposed: the slot takes the source's float samples at its own rate.
    ASSERT_TRUE(loader->outputFormat.isFloat());
    ASSERT_EQ(loader->outputFormat.bitsPerSample, 32u);
    SlotHarness slot;
    loadWhole(*loader, slot);

    const auto state = slot.state.load();
    EXPECT_EQ(state & (SlotLoading | SlotFailed), 0u);
    EXPECT_TRUE(state & SlotComplete);
    EXPECT_EQ(slot.loadedFrames.load(), 0);
    EXPECT_EQ(slot.targetFrames.load(), 0);
}

TEST(LeadingSkipTest, TrackShorterThanItsStartOffsetLoadsItsWholeLength)
{
    // A track that starts early in its file (read from the head, its leading frames dropped)
    // but lasts less than its offset: the frames dropped outnumber the first read.
    TempDir dir;
    const std::string file = dir.file("tone.aiff");
    ASSERT_TRUE(makeSoxTone(file, 44100, 2, 1.0, "-b 24"));
    auto whole = AudioFileLoader::create(fileUrl(file), 2, deviceWith(2, {0, 1}), "", "");
    ASSERT_TRUE(whole);
    SlotHarness reference;
    loadWhole(*whole, reference);
    ASSERT_EQ(reference.loadedFrames.load(), 44100);

    auto loader = AudioFileLoader::create(fileUrl(file), 2, deviceWith(2, {0, 1}), "", "");
    ASSERT_TRUE(loader);
    Data::TrackSourceInfo track;
    track.startFrame = 3000;
    track.lastFrame = 3675;
    loader->applyTrackSourceInfo(track);
    ASSERT_TRUE(loader->outputFormat.isFloat());
    SlotHarness slot;
    loadWhole(*loader, slot);

    const auto state = slot.state.load();
    EXPECT_EQ(state & (SlotLoading | SlotFailed), 0u);
    EXPECT_TRUE(state & SlotComplete);
    ASSERT_EQ(slot.loadedFrames.load(), 675);
    const auto all = reference.bytes(*whole);
    const auto part = slot.bytes(*loader);
    const std::size_t frameBytes = loader->outputFormat.blockAlign;
    ASSERT_EQ(part.size(), 675 * frameBytes);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + 3000 * frameBytes));
}

}  // namespace

namespace {

// A source whose decoder throws after a few reads, as a library error escaping would.
class ThrowingSource : public FlacDecoderSource {
public:
    using FlacDecoderSource::FlacDecoderSource;
    std::int64_t readPlanar(double* const* buffers, std::uint64_t frames, std::int32_t& status) override
    {
        m_countdown();
        return FlacDecoderSource::readPlanar(buffers, frames, status);
    }
    std::int64_t readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status) override
    {
        m_countdown();
        return FlacDecoderSource::readInterleavedFloat(dst, frames, status);
    }

private:
    void m_countdown()
    {
        if (++m_reads > 2)
            throw std::runtime_error("decoder exploded");
    }
    int m_reads = 0;
};

// An exception inside a loading run ends the run with the slot failed and complete, never
// left marked as loading, and the run's end is signalled.
TEST(LoadingTaskTest, ExceptionInsideTheTaskLeavesNoSlotBusy)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "a", 44100, 2, 12.0);
    for (const bool integer : {false, true}) {
        auto loader = std::make_shared<ThrowingSource>(fileUrl(flac), 2, "", false);
        loader->device = deviceWith(2, {0, 1});
        ASSERT_TRUE(loader->openForDevice());
        if (integer)
            imposeFormat(*loader, 44100, 32, 24, false);
        SlotHarness slot;
        loadWhole(*loader, slot);
        const auto state = slot.state.load();
        EXPECT_EQ(state & SlotLoading, 0u) << integer;
        EXPECT_TRUE(state & SlotFailed) << integer;
        EXPECT_TRUE(state & SlotComplete) << integer;
        EXPECT_EQ(slot.targetFrames.load(), slot.loadedFrames.load()) << integer;
        loader->close();
    }
}

struct BadFileCase {
    const char* name;
    const char* fileName;
    // Shell command that makes {out} (and anything beside it); {dir} is the folder.
    const char* make;
    bool opens;  // the header is fine, the damage shows while loading
};

const BadFileCase BadFileCases[] = {
    {"garbage_flac", "g.flac", "head -c 20000 /dev/urandom > {out}", false},
    {"garbage_wav", "g.wav", "head -c 20000 /dev/urandom > {out}", false},
    {"zero_length_wav", "z.wav", ": > {out}", false},
    {"zero_length_wavpack", "z.wv", ": > {out}", false},
    {"wav_named_flac", "w.flac", "sox -n -r 44100 -c 2 -b 16 {out}.wav synth 0.2 sine 440 && mv {out}.wav {out}", false},
    {"wav_named_ape", "w.ape", "sox -n -r 44100 -c 2 -b 16 {out}.wav synth 0.2 sine 440 && mv {out}.wav {out}", false},
    {"fifo_named_flac", "f.flac", "mkfifo {out}", false},
    {"folder_named_wav", "d.wav", "mkdir {out}", false},
    {"unknown_extension", "x.xyz", "sox -n -r 44100 -c 2 -b 16 {out}.wav synth 0.2 sine 440 && mv {out}.wav {out}", false},
    {"truncated_flac", "t.flac",
     "sox -n -r 44100 -c 2 -b 16 {dir}/t.wav synth 3 sine 440 && flac -s -f {dir}/t.wav -o {out} 2>/dev/null && "
     "truncate -s $(( $(stat -c %s {out}) * 4 / 10 )) {out}",
     true},
    {"truncated_wavpack", "t.wv",
     "sox -n -r 44100 -c 2 -b 16 {dir}/t.wav synth 3 sine 440 && wavpack -q -y {dir}/t.wav -o {out} && truncate -s $(( $(stat -c %s {out}) * 4 / 10 )) {out}",
     true},
    {"truncated_wav", "t.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 3 sine 440 && truncate -s $(( $(stat -c %s {out}) * 4 / 10 )) {out}", true},
    {"damaged_flac_frames", "d.flac",
     "sox -n -r 44100 -c 2 -b 16 {dir}/t.wav synth 3 sine 440 && flac -s -f {dir}/t.wav -o {out} 2>/dev/null && "
     "printf 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' | dd of={out} bs=1 seek=30000 conv=notrunc 2>/dev/null",
     true},
};

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// A bad file never crashes or hangs: it gives no source, or a run that ends with the slot
// complete, its counters settled and never left marked as loading.
TEST_P(BadFileTest, FailsCleanly)
{
    const BadFileCase& c = GetParam();
    TempDir dir;
    const std::string out = dir.file(c.fileName);
    std::string command = c.make;
    for (auto pos = command.find("{out}"); pos != std::string::npos; pos = command.find("{out}"))
        command.replace(pos, 5, shellQuote(out));
    for (auto pos = command.find("{dir}"); pos != std::string::npos; pos = command.find("{dir}"))
        command.replace(pos, 5, shellQuote(dir.path().string()));
    ASSERT_EQ(runCommand(command + " 2>/dev/null"), 0) << command;
    auto device = deviceWith(2, {0, 1});
    auto loader = AudioFileLoader::create(fileUrl(out), 2, device, "", "");
    if (!c.opens) {
        EXPECT_FALSE(loader);
        return;
    }
    ASSERT_TRUE(loader);
    for (const bool integer : {false, true}) {
        if (integer)
            imposeFormat(*loader, 44100, 32, 24, false);
        SlotHarness slot;
        loadWhole(*loader, slot);
        const auto state = slot.state.load();
        EXPECT_EQ(state & SlotLoading, 0u);
        EXPECT_TRUE(state & SlotComplete);
        EXPECT_EQ(slot.targetFrames.load(), slot.loadedFrames.load());
        EXPECT_LE(slot.loadedFrames.load(), loader->totalFrames);
    }
    loader->close();
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(BadFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct WaveformCase {
    const char* name;
    int bits;
    double seconds;
};

// The table a load must leave: each block of five seconds fills the buckets from the one
// its first frame falls in up to the one before its end's, bucket j of the block over the
// block's frames j x bucketFrames up to the next bucket or the block's end, both channels,
// min and max starting at 0.
std::vector<std::pair<double, double>> expectedWaveform(const std::vector<std::int32_t>& interleaved, int bits,
                                                        std::int64_t blockFrames)
{
    const auto frames = std::int64_t(interleaved.size() / 2);
    const std::int64_t bucketFrames = std::max<std::int64_t>(1, frames / 10000);
    const double scale = 1.0 / double(1 << (bits - 1));
    std::vector<std::pair<double, double>> table(10000, {0.0, 0.0});
    for (std::int64_t at = 0; at < frames; at += blockFrames) {
        const std::int64_t n = std::min(blockFrames, frames - at);
        const std::int64_t first = std::min<std::int64_t>(10000, at / bucketFrames);
        const std::int64_t last = std::min<std::int64_t>(10000, (at + n) / bucketFrames);
        for (std::int64_t bucket = first, j = 0; bucket < last; ++bucket, ++j) {
            double low = 0, high = 0;
            for (std::int64_t f = j * bucketFrames; f < std::min((j + 1) * bucketFrames, n); ++f)
                for (std::int64_t c = 0; c < 2; ++c) {
                    const double v = interleaved[std::size_t(2 * (at + f) + c)] * scale;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            table[std::size_t(bucket)] = {low, high};
        }
    }
    return table;
}

}  // namespace

// The overview table filled while loading holds every bucket's exact extremes of the
// decoded samples, blocks straddling buckets and the short last block included.
TEST(WaveformTest, BucketsHoldTheExactExtremesOfTheDecodedSamples)
{
    const std::vector<WaveformCase> cases = {{"24_bit_12_s", 24, 12.0}, {"16_bit_7_s", 16, 7.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string flac = makeFlac(dir, "w", 44100, 2, c.seconds, c.bits);
        std::vector<std::int32_t> decoded = reference24(dir, flac);
        for (auto& v : decoded)
            v >>= 24 - c.bits;
        auto loader = AudioFileLoader::create(fileUrl(flac), 2, deviceWith(2, {0, 1}), "", "");
        ASSERT_TRUE(loader);
        loader->waveformRequested = true;
        loader->waveform = std::make_shared<std::vector<std::pair<double, double>>>(10000);
        imposeFormat(*loader, 44100, 32, 24, false);
        SlotHarness slot;
        loadWhole(*loader, slot);
        ASSERT_EQ(std::size_t(slot.loadedFrames.load()) * 2, decoded.size());
        const auto expected = expectedWaveform(decoded, c.bits, 44100 * 5);
        const auto& table = *loader->waveform;
        ASSERT_EQ(table.size(), expected.size());
        for (std::size_t k = 0; k < table.size(); ++k) {
            ASSERT_EQ(table[k].first, expected[k].first) << "bucket " << k;
            ASSERT_EQ(table[k].second, expected[k].second) << "bucket " << k;
        }
    }
}

// Folder covers: only regular files are read, so a FIFO named like a cover never blocks the
// open; the candidates keep their order.
TEST(FolderCoverTest, CandidatesAndTraps)
{
    struct CoverCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // relative path, content ("<fifo>", "<dir>")
        std::string expected;
    };
    const std::vector<CoverCase> cases = {
        {"beside_folder_wins", {{"../Album.jpg", "A"}, {"folder.jpg", "F"}, {"cover.jpg", "C"}}, "A"},
        {"folder_before_cover", {{"folder.jpg", "F"}, {"cover.jpg", "C"}, {"front.jpg", "R"}}, "F"},
        {"front_last_named", {{"front.jpg", "R"}}, "R"},
        {"any_image_by_extension", {{"Back.JPEG", "B"}}, "B"},
        {"fifo_cover_is_skipped", {{"cover.jpg", "<fifo>"}}, ""},
        {"directory_cover_is_skipped", {{"folder.jpg", "<dir>"}}, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto album = dir.path() / "Album";
        std::filesystem::create_directories(album);
        const std::string flac = (album / "01.flac").string();
        ASSERT_TRUE(makeSoxTone(album.string() + "/t.wav", 44100, 2, 0.1, "-b 16"));
        ASSERT_EQ(runCommand("flac -s -f " + shellQuote(album.string() + "/t.wav") + " -o " + shellQuote(flac) + " 2>/dev/null"), 0);
        std::filesystem::remove(album / "t.wav");
        for (const auto& [name, content] : c.files) {
            const std::string path = (album / name).string();
            if (content == "<fifo>")
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else if (content == "<dir>")
                std::filesystem::create_directory(path);
            else
                std::ofstream(path) << content;
        }
        auto loader = AudioFileLoader::create(fileUrl(flac), 2, deviceWith(2, {0, 1}), "", "");
        ASSERT_TRUE(loader) << c.name;
        const auto& picture = loader->fileInfo->coverImage;
        EXPECT_EQ(std::string(picture.begin(), picture.end()), c.expected) << c.name;
    }
}

}  // namespace

}  // namespace TestFile_audio_LoadingTest
