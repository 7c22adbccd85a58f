// SPDX-License-Identifier: GPL-3.0-or-later
// A mono file as each format's own encoder writes it, whatever speaker its header names,
// plays through the loaders and the engine on both front speakers of a stereo device and on
// the centre speaker of a surround one.

#include "audio/output/AudioFileSlotLoader.h"
#include "audio/output/ChannelLayout.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_MonoPlaybackTest {
namespace {

// A device of `channels` 32-bit float channels at 44.1 and 48 kHz: stereo, 5.1 or 7.1; or of
// 32-bit integer channels holding 24 bits, as a surround DAC offers for integer mode.
AudioDeviceDescription surroundDevice(std::uint32_t channels, bool integer = false)
{
    const std::uint16_t valid = integer ? 24 : 32;
    AudioDeviceDescription d =
        makeDeviceDescription({{32, valid, !integer}}, {44100, 48000}, true, "test:" + std::to_string(channels));
    d.channelCount = channels;
    d.streams[0].channelCount = channels;
    for (auto& f : d.streams[0].virtualFormats)
        f = StreamFormat::makePcm(f.sampleRate, std::uint16_t(channels), 32, valid, !integer,
                                  integer ? std::uint32_t{StreamFormat::nonMixable} : 0u);
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    ChannelLayout layout;
    layout.tag = channels == 2 ? ChannelLayout::stereo : channels == 6 ? ChannelLayout::mpeg51A : ChannelLayout::mpeg71C;
    d.readChannelLayout(layout);
    return d;
}

// The peak of every device channel over the recorded float frames, and whether the first
// two channels carry the very same samples.
struct ChannelPeaks {
    std::vector<float> peak;
    bool frontsEqual = true;
};

ChannelPeaks peaksOf(const std::vector<std::uint8_t>& bytes, std::uint32_t channels, bool integer = false)
{
    ChannelPeaks p;
    // The peaks kept in a plain array while the frames are read: this file is compiled
    // unoptimised, and a call per sample to the vector, max and fabs was most of the test.
    float peak[8] = {};
    const std::size_t frames = bytes.size() / (4 * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        float v[8] = {};
        if (integer) {
            std::int32_t words[8] = {};
            std::memcpy(words, bytes.data() + f * 4 * channels, 4 * channels);
            for (std::uint32_t c = 0; c < channels; ++c)
                v[c] = float(double(words[c]) / 2147483648.0);
        } else {
            std::memcpy(v, bytes.data() + f * 4 * channels, 4 * channels);
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float magnitude = v[c] < 0 ? -v[c] : v[c];
            if (magnitude > peak[c])
                peak[c] = magnitude;
        }
        p.frontsEqual = p.frontsEqual && v[0] == v[1];
    }
    p.peak.assign(peak, peak + channels);
    return p;
}

// Plays the half-second file at `path` through the loaders to its end on the harness's device:
// device cycles until the engine reports the slot finished. A converted DSD file needs more
// cycles than its PCM length, and the report of the end arrives through the main queue, so
// waiting for it after a fixed count of cycles waited out the whole time-out instead.
void playWholeFile(EngineHarness& h, const std::string& path)
{
    h.useLoaderFactory(AudioFileSlotLoader::factory());
    ASSERT_NO_FATAL_FAILURE(h.startWith(Corvelane::Testing::fileUrl(path)));
    h.output->slots[0].loader->setHold(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return !(h.output->slots[0].state.load() & SlotLoadingBit); }, std::chrono::seconds(20)));
    const std::size_t cycles = 22050 / h.hardware->bufferFrames(h.deviceId) + 3;
    for (std::size_t i = 0; i < cycles || (h.client->finishedSlots.empty() && i < 100 * cycles); ++i)
        h.cycles(1);
}

TEST(MonoPlayback, EveryFormatsMonoFileReachesTheFrontPairOrTheCentre)
{
    Corvelane::Testing::TempDir dir;
    // The tone and each encoding of it are made once for every test process and copied here.
    const std::string tone =
        Corvelane::Testing::cachedFixtureFile("sox -n -r 44100 -b 16 -c 1 {out} synth 0.5 sine 1000 gain -6", ".wav");
    ASSERT_FALSE(tone.empty());
    const std::string ffmpeg = "ffmpeg -v error -y -i '" + tone + "' ";
    struct Case {
        const char* name;
        std::string file;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"16-bit WAV by sox", "sox16.wav", "cp '" + tone + "' OUT"},
        {"24-bit WAV by sox", "sox24.wav", "sox '" + tone + "' -b 24 OUT"},
        {"24-bit WAV by ffmpeg", "ffmpeg24.wav", ffmpeg + "-c:a pcm_s24le OUT"},
        {"AIFF by sox", "sox.aiff", "sox '" + tone + "' OUT"},
        {"FLAC by flac", "mono.flac", "flac -s -f -o OUT '" + tone + "'"},
        {"WavPack by wavpack", "mono.wv", "wavpack -q -y '" + tone + "' -o OUT"},
        {"MP3 by ffmpeg", "mono.mp3", ffmpeg + "-c:a libmp3lame -b:a 128k OUT"},
        {"AAC by ffmpeg", "aac.m4a", ffmpeg + "-c:a aac -b:a 96k OUT"},
        {"ALAC by ffmpeg", "alac.m4a", ffmpeg + "-c:a alac OUT"},
        {"Vorbis by ffmpeg", "mono.ogg", ffmpeg + "-c:a libvorbis OUT"},
        {"Opus by ffmpeg", "opus.ogg", ffmpeg + "-c:a libopus -f ogg OUT"},
        {"DSDIFF by wvunpack", "dsd.dff", ""},
    };
    ASSERT_TRUE(Corvelane::Testing::makeDsdFiles(
        dir.file("dsd"), Corvelane::Testing::dsdTone(1000, 0.5, 2822400, 0.5, 1), 2822400, 1));
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        if (!c.command.empty()) {
            std::string recipe = c.command;
            recipe.replace(recipe.find("OUT"), 3, "{out}");
            ASSERT_EQ(Corvelane::Testing::makeFixtureFile(path, "(" + recipe + ") >/dev/null 2>&1"), 0) << c.name;
        }
        for (std::uint32_t channels : {2u, 6u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(channels) + " channels");
            EngineHarness h(surroundDevice(channels), {{"IntegerMode", 0}});
            ASSERT_NO_FATAL_FAILURE(playWholeFile(h, path));
            const ChannelPeaks p = peaksOf(h.recorded(), channels);
            // Well above any dither or decoder noise: the tone is at -6 dBFS.
            const float audible = 0.25f;
            if (channels == 2) {
                EXPECT_GT(p.peak[0], audible);
                EXPECT_GT(p.peak[1], audible);
                EXPECT_TRUE(p.frontsEqual);
            } else {
                for (std::uint32_t ch = 0; ch < channels; ++ch) {
                    if (ch == 2)
                        EXPECT_GT(p.peak[ch], audible) << "centre";
                    else
                        EXPECT_EQ(p.peak[ch], 0.0f) << "channel " << ch;
                }
            }
        }
    }
}

// A two-channel device whose map is not the usual front pair: mono goes to the front and
// centre speakers the map has (both channels of a centre-and-right map), and to the first
// two channels where the map names none of them.
TEST(MonoPlayback, AnUnusualTwoChannelMapGetsMonoOnTheSpeakersItHas)
{
    using Corvelane::Testing::runCommand;
    Corvelane::Testing::TempDir dir;
    const std::string mono = dir.file("mono.wav");
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 1 '" + mono + "' synth 0.5 sine 1000 gain -6 2>/dev/null"), 0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::int32_t>> speakers;  // speaker position, device channel
        bool first, second;  // which device channels sound
    };
    // Positions: 0 front left, 1 front right, 2 centre, 4 rear left.
    const std::vector<Case> cases = {
        {"centre and right", {{2, 0}, {1, 1}}, true, true},
        {"left and centre", {{0, 0}, {2, 1}}, true, true},
        {"right alone", {{1, 1}}, false, true},
        {"usual front pair", {{0, 0}, {1, 1}}, true, true},
        {"no front or centre speaker", {{4, 1}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioDeviceDescription device = surroundDevice(2);
        device.channelMap.assign(32, -1);
        for (const auto& [position, channel] : c.speakers) device.channelMap[position] = channel;
        EngineHarness h(device, {{"IntegerMode", 0}});
        ASSERT_NO_FATAL_FAILURE(playWholeFile(h, mono));
        const ChannelPeaks p = peaksOf(h.recorded(), 2);
        EXPECT_EQ(p.peak[0] > 0.25f, c.first) << p.peak[0];
        EXPECT_EQ(p.peak[1] > 0.25f, c.second) << p.peak[1];
        EXPECT_EQ(p.peak[0] == 0.0f, !c.first) << p.peak[0];
        EXPECT_EQ(p.peak[1] == 0.0f, !c.second) << p.peak[1];
    }
}

// In integer mode the slot takes the device's own integer format, as wide as the device: a
// stereo file plays on the front pair of a surround DAC, a mono one on its centre.
TEST(MonoPlayback, FilesPlayOnASurroundDeviceInIntegerMode)
{
    using Corvelane::Testing::runCommand;
    Corvelane::Testing::TempDir dir;
    const std::string stereo = dir.file("stereo.wav"), mono = dir.file("mono.wav");
    // Left and right at different levels, so a swapped or copied pair shows.
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 2 '" + stereo + "' synth 0.5 sine 1000 sine 500 remix 1v0.5 2v0.25 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 1 '" + mono + "' synth 0.5 sine 1000 gain -6 2>/dev/null"), 0);
    for (std::uint32_t channels : {6u, 8u}) {
        for (const std::string& path : {stereo, mono}) {
            SCOPED_TRACE(path + " on " + std::to_string(channels) + " channels");
            EngineHarness h(surroundDevice(channels, true), {{"IntegerMode", 1}});
            ASSERT_NO_FATAL_FAILURE(playWholeFile(h, path));
            const ChannelPeaks p = peaksOf(h.recorded(), channels, true);
            for (std::uint32_t ch = 0; ch < channels; ++ch) {
                float expected = 0.0f;
                if (path == stereo && ch < 2)
                    expected = ch == 0 ? 0.5f : 0.25f;
                else if (path == mono && ch == 2)
                    expected = 0.5f;
                EXPECT_NEAR(p.peak[ch], expected, 0.01f) << "channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace TestFile_audio_output_MonoPlaybackTest
}  // namespace Corvelane::Audio::Testing
