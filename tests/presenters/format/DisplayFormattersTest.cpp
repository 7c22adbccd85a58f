// SPDX-License-Identifier: GPL-3.0-or-later
// The display formatters: durations and track numbers without the locale, sample rates
// with the locale's decimal separator, channel counts and bit rates from the string tables.

#include "presenters/format/DisplayFormatters.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_format_DisplayFormattersTest {

using namespace Corvelane::Format;

TEST(DisplayFormatters, Durations)
{
    // Minutes are not carried into hours, so 3725 seconds are 62:05. The sign stands once in front
    // of the padded minutes. The magnitude of INT64_MIN does not fit the signed type, so simply
    // negating the value would overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3600, "60:00"}, {3725, "62:05"},
        {6000, "100:00"}, {360000, "6000:00"}, {-5, "-00:05"}, {INT64_MIN, "-153722867280912930:08"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(DisplayFormatters, TrackNumbers)
{
    // Zero stands for no track number and gives an empty text, while a negative number is printed
    // as it is.
    EXPECT_EQ(trackNumberText(0), "");
    EXPECT_EQ(trackNumberText(12), "12");
    EXPECT_EQ(trackNumberText(-1), "-1");
}

TEST(DisplayFormatters, SampleRatesFollowTheLocalesSeparator)
{
    // DSD names are 44100 Hz times the number: 64 * 44100 = 2822400. One hertz less is still shown
    // in kHz, rounded to one decimal. A whole number of kHz drops the decimal, so 48kHz is the
    // same in both locales.
    const std::tuple<double, const char*, const char*> cases[] = {
        {44100, "44.1kHz", "44,1kHz"},      {48000, "48kHz", "48kHz"},       {88200, "88.2kHz", "88,2kHz"},
        {352800, "352.8kHz", "352,8kHz"},   {2822399, "2822.4kHz", "2822,4kHz"}, {2822400, "DSD64", "DSD64"},
        {5644800, "DSD128", "DSD128"},      {11289600, "DSD256", "DSD256"},
    };
    for (const auto& [hertz, english, german] : cases) {
        EXPECT_EQ(sampleRateText(hertz, "en_US"), english) << hertz;
        EXPECT_EQ(sampleRateText(hertz, "de_DE"), german) << hertz;
    }
}

TEST(DisplayFormatters, ChannelsAndBitRates)
{
    // One and two channels have names; the other counts tested, zero included, show the number.
    EXPECT_EQ(channelsText(1), "Mono");
    EXPECT_EQ(channelsText(2), "Stereo");
    EXPECT_EQ(channelsText(6), "6 ch.");
    EXPECT_EQ(channelsText(0), "0 ch.");
    EXPECT_EQ(bitrateText(320), "320 kbps");
}

}  // namespace TestFile_presenters_format_DisplayFormattersTest
