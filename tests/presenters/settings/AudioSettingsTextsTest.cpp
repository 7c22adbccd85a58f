// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers the audio settings turn into text: rate lists, rate texts, the memory line,
// the loading buffer's range and the time it holds, and the names of device links.

#include "presenters/settings/AudioSettingsTexts.h"
#include "presenters/settings/BufferDurationText.h"

#include "audio/output/AudioDeviceDescription.h"

#include <gtest/gtest.h>

#include <clocale>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioSettingsTextsTest {
namespace {

using namespace Settings;

// Tables of inputs run through the text functions and whole strings are compared, so spacing,
// rounding and cut-off points are checked together. Rate lists come as one line or as runs with a
// listed flag, which joined glues together, starring the listed ones on request. It adds no
// separator: the spaces in the expected texts must come from the runs. The locale test changes a
// process-wide setting and has to put it back for later tests.
std::string joined(const std::vector<AudioRateRun>& runs, bool markListed)
{
    std::string text;
    for (const auto& run : runs)
        text += run.text + (markListed && run.listed ? "*" : "");
    return text;
}

TEST(AudioSettingsTexts, RemotePcmAndDsdLines)
{
    const std::vector<std::uint32_t> ten = {44100,  48000,  88200,  96000,  176400,
                                            192000, 352800, 384000, 705600, 768000};
    // Eight rates are still written in full while ten are cut. The text after the dots comes from
    // maxRate, not from the list: with maxRate 0 the line ends in 0 although the last entry is
    // 768000.
    const struct {
        std::vector<std::uint32_t> rates;
        std::uint32_t maxRate;
        std::string expected;
    } cases[] = {
        {{44100, 48000, 88200, 96000, 176400, 192000}, 192000, "PCM 44.1 48 88.2 96 176.4 192"},
        // A long list stops after six and names the highest rate.
        {ten, 768000, "PCM 44.1 48 88.2 96 176.4 192 ... 768"},
        // The ceiling never falls below 192 kHz, and 352.8 and 384 stay out below it.
        {{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}, 96000, "PCM 44.1 48 88.2 96 176.4 192"},
        {{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}, 384000,
         "PCM 44.1 48 88.2 96 176.4 192 352.8 384"},
        // No audio system: the ceiling 192 kHz and, for a long list, the rate text 0.
        {ten, 0, "PCM 44.1 48 88.2 96 176.4 192 ... 0"},
        {{}, 0, "PCM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioPcmRateSummary(c.rates, c.maxRate), c.expected) << c.expected;
    EXPECT_EQ(audioDsdRateSummary({64, 128}), "DSD 64 128");
    EXPECT_EQ(audioDsdRateSummary({}), "DSD");
}

TEST(AudioSettingsTexts, ColouredRateListsOfTheDetailedPage)
{
    const std::vector<std::uint32_t> rates = {44100, 48000, 88200, 96000};
    EXPECT_EQ(joined(audioPcmRateRuns(rates, 96000), true), "44.1* 48* 88.2* 96* 176.4 192");
    EXPECT_EQ(joined(audioPcmRateRuns(rates, 384000), false), "44.1 48 88.2 96 176.4 192 352.8 384");
    EXPECT_EQ(joined(audioDsdRateRuns({64, 128}), true), "64* 128* 256 512 1024");
    EXPECT_EQ(joined(audioDsdRateRuns({}), true), "64 128 256 512 1024");
    // A rate outside the fixed row of 64 to 1024 is appended to it, and the row itself stays.
    EXPECT_EQ(joined(audioDsdRateRuns({2048}), true), "64 128 256 512 1024 2048*");
}

TEST(AudioSettingsTexts, RateTextsKeepAPointWhateverTheLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(audioRateKilohertzText(88200), "88.2");
    EXPECT_EQ(audioTargetRateText(352800), "352.8 kHz");
    // 12800 MiB in bytes, and 12800 / 1024 = 12.5; the ull suffix keeps the shift from overflowing
    // a 32-bit int.
    EXPECT_EQ(audioMemorySizeText(12800ull << 20), "12.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(audioRateKilohertzText(96000), "96");
    EXPECT_EQ(audioTargetRateText(48000), "48 kHz");
    EXPECT_EQ(audioMemorySizeText(16ull << 30), "16");
}

TEST(AudioSettingsTexts, BufferRangeFollowsTheMemory)
{
    // The maximum is the memory less 1024, but at least 256: 1281 gives 257, while 1200 would give
    // 176 and is raised. Below 1024 a plain unsigned subtraction would wrap to a huge number.
    const struct {
        std::uint64_t memory;
        std::uint64_t maximum;
    } cases[] = {{8192, 7168}, {1536, 512}, {1281, 257}, {1280, 256}, {1200, 256}, {1024, 256}, {512, 256}, {0, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(audioBufferSliderMaximum(c.memory), c.maximum) << c.memory;
        EXPECT_EQ(audioBufferClamped(100000, c.memory), c.maximum) << c.memory;
        EXPECT_EQ(audioBufferClamped(10, c.memory), 256u) << c.memory;
    }
}

TEST(AudioSettingsTexts, BufferDurationHalves)
{
    // Half the buffer is divided by the bytes per second and the fraction dropped. For 1024 the
    // half is 536870912 bytes; at 44100 * 2 channels * 3 bytes = 264600 that lasts 2028 s, or 33
    // min 48 s.
    const struct {
        std::uint64_t buffer;
        std::uint32_t channels;
        std::uint32_t rate;
        std::uint32_t bits;
        std::string expected;
    } cases[] = {
        {1024, 2, 192000, 24, "33 min 48 s @44.1kHz - 7 min 46 s @192kHz"},
        {1024, 2, 352800, 24, "33 min 48 s @44.1kHz - 4 min 13 s @352.8kHz"},
        // Before the audio system starts there are no channels: counted as two.
        {1024, 0, 192000, 24, "33 min 48 s @44.1kHz - 7 min 46 s @192kHz"},
        {1024, 6, 44100, 16, "16 min 54 s @44.1kHz - 16 min 54 s @44.1kHz"},
        // An unknown rate is 96 kHz, an unknown depth two bytes.
        {1024, 2, 0, 0, "50 min 43 s @44.1kHz - 23 min 18 s @96kHz"},
        {1, 2, 96000, 24, "0 s @44.1kHz - 0 s @96kHz"},
        // An odd size: the half is whole MiB.
        {3, 1, 44100, 16, "11 s @44.1kHz - 11 s @44.1kHz"},
        // Past an hour, hours and minutes.
        {4096, 2, 44100, 16, "3 h 22 min @44.1kHz - 3 h 22 min @44.1kHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadingBufferDurationText(c.buffer, c.channels, c.rate, c.bits), c.expected) << c.expected;
}

TEST(AudioSettingsTexts, ShortDurationsKeepTheTwoLargestUnits)
{
    // A zero unit is skipped, so 3605 reads 1 h 5 s. What is left after two units is dropped, not
    // rounded: 7530 is 2 h 5 min 30 s and reads 2 h 5 min.
    const struct {
        std::uint64_t seconds;
        const char* expected;
    } cases[] = {
        {0, "0 s"},          {59, "59 s"},         {60, "1 min"},           {2028, "33 min 48 s"},
        {3600, "1 h"},       {3605, "1 h 5 s"},    {3661, "1 h 1 min"},     {7530, "2 h 5 min"},
        {360000, "100 h"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortDurationText(c.seconds), c.expected) << c.seconds;
}

TEST(AudioSettingsTexts, LinkNamesFromTheTransport)
{
    // Packs four characters with the first in the highest byte, so "pci " needs its trailing space
    // and becomes 0x70636920. The cast comes before the shift so that it works on unsigned values.
    const auto code = [](const char* text) {
        return static_cast<std::uint32_t>(text[0]) << 24 | static_cast<std::uint32_t>(text[1]) << 16 |
               static_cast<std::uint32_t>(text[2]) << 8 | static_cast<std::uint32_t>(text[3]);
    };
    // The transport decides the name for kind 0, with Local for zero or an unknown code. Kind 1
    // gives UPnP even with the USB transport.
    const struct {
        int kind;
        std::uint32_t transport;
        const char* name;
    } cases[] = {
        {0, Audio::kTransportUsb, "USB"},      {0, code("pci "), "PCI"},    {0, code("hdmi"), "HDMI"},
        {0, code("dprt"), "Display"},          {0, code("bltn"), "Built-in"}, {0, Audio::kTransportBluetooth, "Bluetooth"},
        {0, Audio::kTransportVirtual, "Virtual"}, {0, 0, "Local"},          {0, code("xxxx"), "Local"},
        {1, Audio::kTransportUsb, "UPnP"},     {2, 0, "Chromecast"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioTransportName(c.kind, c.transport), c.name) << c.name;
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioSettingsTextsTest
}  // namespace Corvelane::Testing
