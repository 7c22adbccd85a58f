// SPDX-License-Identifier: GPL-3.0-or-later
// The status lines of the audio settings: which label and value each state gives, the lines a
// partial refresh leaves alone, and numbers written with a point in a German locale.

#include "presenters/settings/AudioStatusTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioStatusTextsTest {

using Settings::AudioStatusInputs;
using Settings::AudioStatusTexts;

// A table drives the status lines: a row changes a few fields of default inputs, names the line to
// look at and gives its full text. The inputs go through refreshAudioStatusTexts, which writes
// into a texts object owned by the caller. Part 0 is used here to fill whichever line a row asks
// for, while the second test passes 1 and 2 and checks that lines outside the part keep their old
// text.
TEST(AudioStatusTexts, EachStateGivesItsLines)
{
    struct Case {
        const char* what;
        std::function<void(AudioStatusInputs&)> set;
        // A pointer to member, so that one loop can check a different line for each row.
        std::string AudioStatusTexts::*line;
        std::string expected;
    };
    const Case cases[] = {
        {"tuner stopping", [](AudioStatusInputs& i) { i.hostTunerState = 2; }, &AudioStatusTexts::hostTunerStatusText,
         "System optimisation: stopping"},
        {"tuner running", [](AudioStatusInputs& i) { i.hostTunerState = 1; }, &AudioStatusTexts::hostTunerStatusText,
         "System optimisation: on"},
        {"tuner ready", [](AudioStatusInputs& i) { i.useHostTune = true; }, &AudioStatusTexts::hostTunerStatusText,
         "System optimisation: ready"},
        {"screen sleep", [](AudioStatusInputs& i) { i.noScreenSleep = true; }, &AudioStatusTexts::screenSleepStatusText,
         "Screen sleep: prevented while this program runs"},
        {"effects off but chosen", [](AudioStatusInputs& i) { i.effectSlots[1] = 0; },
         &AudioStatusTexts::processingSummary, "No effect"},
        {"one effect, by name",
         [](AudioStatusInputs& i) {
             i.effectsEnabled = true;
             i.effectNames = {"Reverb", "Delay"};
             // A slot holds an index into effectNames: 1 picks "Delay".
             i.effectSlots[2] = 1;
         },
         &AudioStatusTexts::processingSummary, "Delay"},
        {"two effects in real time",
         [](AudioStatusInputs& i) {
             i.effectsEnabled = i.effectsRealtime = true;
             // Index 0 is a real effect, not an empty slot. Two slots with the same index count as
             // two effects, and the count is given without any names being set.
             i.effectSlots[0] = 0;
             i.effectSlots[3] = 0;
         },
         &AudioStatusTexts::processingSummary, "2 effects\nApplied while playing"},
        {"to DSD 256",
         [](AudioStatusInputs& i) {
             i.upsamplingAlgorithm = 3;
             i.forcedUpsampling = 5;
             i.dsdUpsamplingTarget = 2;
         },
         &AudioStatusTexts::upsamplingSummary, "r8brain resampler\nConversion to DSD256"},
        {"levelling applied",
         [](AudioStatusInputs& i) {
             i.volumeLevelling = 1;
             i.processingActive = true;
             // -6.25 is exact in binary and lies halfway between two one-decimal values; the
             // expected text takes the even digit, -6.2. The gain line is absent in the next row,
             // which sets the levelling mode alone.
             i.replayGainDb = -6.25;
         },
         &AudioStatusTexts::levellingSummary, "Gain applied: -6.2 dB\nLevelling by album"},
        {"levelling not playing", [](AudioStatusInputs& i) { i.volumeLevelling = 2; },
         &AudioStatusTexts::levellingSummary, "Levelling by track"},
        {"integer mode without the format", [](AudioStatusInputs& i) { i.maxSampleRateLimit = 6; },
         &AudioStatusTexts::dacInputSummary, "Integer mode: off\nSample rate limit: 192 kHz"},
        {"shared access, no limit text",
         [](AudioStatusInputs& i) {
             i.hogMode = false;
             // A limit without a text leaves the label and its trailing space with nothing after
             // them.
             i.maxSampleRateLimit = 9;
         },
         &AudioStatusTexts::dacInputSummary, "Shared device access\nSample rate limit: "},
        {"buffer and polarity",
         [](AudioStatusInputs& i) {
             // The size is divided by 1024 and written with two decimals: 1536 / 1024 = 1.50.
             i.maxAudioBufferSize = 1536;
             i.perTrackPolarityActive = true;
         },
         &AudioStatusTexts::loadingSummary, "Memory for loading: 1.50 GB\nPolarity by track"},
        {"software volume",
         [](AudioStatusInputs& i) {
             i.softwareVolume = true;
             i.swVolumeDb = -12.34;
         },
         &AudioStatusTexts::swVolumeSummary, "Software volume on\n-12.3dB"},
        {"device volume",
         [](AudioStatusInputs& i) {
             i.dacHasVolume = true;
             i.dacVolumeDb = -3.0;
             // The limit is rounded to a whole percent, 87.6 to 88, while the volume keeps its one
             // decimal even for -3.0.
             i.volumeMaxLevel = 87.6;
         },
         &AudioStatusTexts::dacVolumeSummary, "Device volume: -3.0dB\nVolume limit: 88%"},
    };
    for (const auto& c : cases) {
        // Inputs and texts are new for each row, so a field set by one row cannot reach the next.
        AudioStatusInputs inputs;
        c.set(inputs);
        AudioStatusTexts texts;
        Settings::refreshAudioStatusTexts(inputs, 0, texts);
        EXPECT_EQ(texts.*c.line, c.expected) << c.what;
    }
}

TEST(AudioStatusTexts, APartialRefreshLeavesTheOtherLinesAndWritesAPoint)
{
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    AudioStatusInputs inputs;
    inputs.softwareVolume = true;
    inputs.swVolumeDb = -1.5;
    AudioStatusTexts texts;
    // Marker texts that a refresh would replace if it touched these lines.
    texts.loadingSummary = "old loading";
    texts.upsamplingSummary = "old upsampling";
    // Part 1 writes the software volume line and must leave the loading line alone.
    Settings::refreshAudioStatusTexts(inputs, 1, texts);
    EXPECT_EQ(texts.swVolumeSummary, "Software volume on\n-1.5dB");
    EXPECT_EQ(texts.loadingSummary, "old loading");
    inputs.maxAudioBufferSize = 512;
    // Part 2 now replaces the loading marker, 512 / 1024 = 0.50, while the upsampling marker
    // survives both calls.
    Settings::refreshAudioStatusTexts(inputs, 2, texts);
    EXPECT_EQ(texts.loadingSummary, "Memory for loading: 0.50 GB\nNormal polarity");
    EXPECT_EQ(texts.upsamplingSummary, "old upsampling");
    std::setlocale(LC_NUMERIC, previous ? previous : "C");
}

}  // namespace TestFile_presenters_settings_AudioStatusTextsTest
}  // namespace Corvelane::Testing
