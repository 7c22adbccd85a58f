// SPDX-License-Identifier: GPL-3.0-or-later
// Durations in a locale's short units: the kept formatters give, text for text, what ICU's own
// short-width measure format gives for the same amounts, in locales with other digits, plural
// forms, grouping and list patterns, also when the locale changes from call to call and on
// several threads at once.

#include "platform/icu/IcuDateFormat.h"

#include <gtest/gtest.h>

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_platform_icu_IcuDateFormatTest {

using namespace Corvelane::Platform;

namespace {

// The same parts through a new measure format, as ICU formats them itself.
std::string measureFormatText(const std::vector<IcuDurationPart>& parts, const std::string& localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icu::Locale(localeId.c_str()), UMEASFMT_WIDTH_SHORT, status);
    EXPECT_TRUE(U_SUCCESS(status)) << localeId;
    std::vector<icu::Measure> measures;
    for (const auto& part : parts) {
        icu::MeasureUnit* unit = nullptr;
        switch (part.unit) {
        case IcuDurationUnit::Day: unit = icu::MeasureUnit::createDay(status); break;
        case IcuDurationUnit::Hour: unit = icu::MeasureUnit::createHour(status); break;
        case IcuDurationUnit::Minute: unit = icu::MeasureUnit::createMinute(status); break;
        case IcuDurationUnit::Second: unit = icu::MeasureUnit::createSecond(status); break;
        }
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(part.value)), unit, status);
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    EXPECT_TRUE(U_SUCCESS(status)) << localeId;
    std::string out;
    text.toUTF8String(out);
    return out;
}

const char* const kDurationLocales[] = {"en_US", "de_DE", "fr_FR", "ru_RU", "pl_PL", "ar_EG",
                                        "hi_IN", "es_ES", "ja_JP", "he_IL", "fa_IR", "zz_ZZ"};

const std::vector<std::vector<IcuDurationPart>> kDurationCases = {
    {{IcuDurationUnit::Second, 0}},
    {{IcuDurationUnit::Second, 59}},
    {{IcuDurationUnit::Minute, 1}},
    {{IcuDurationUnit::Hour, 1}, {IcuDurationUnit::Minute, 2}},
    {{IcuDurationUnit::Day, 2}, {IcuDurationUnit::Hour, 21}},
    {{IcuDurationUnit::Minute, 5}, {IcuDurationUnit::Second, 1}},
    {{IcuDurationUnit::Day, 12345}, {IcuDurationUnit::Hour, 3}},
    {{IcuDurationUnit::Day, 1234567}},
    {{IcuDurationUnit::Hour, -3}, {IcuDurationUnit::Minute, 4}},
    {{IcuDurationUnit::Second, -22}},
};

}  // namespace

TEST(IcuDuration, WritesWhatTheMeasureFormatWritesInEveryLocale)
{
    // Locales in turns: each call must use its own locale's formats, not the last one's.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& parts : kDurationCases)
            for (const char* locale : kDurationLocales)
                EXPECT_EQ(icuFormatDuration(parts, locale), measureFormatText(parts, locale))
                    << locale << ", " << parts.size() << " parts, first " << parts.front().value;
    EXPECT_EQ(icuFormatDuration({{IcuDurationUnit::Hour, 1}, {IcuDurationUnit::Minute, 2}}, "en_US"), "1 hr, 2 min");
    EXPECT_EQ(icuFormatDuration({}, "en_US"), "");
}

TEST(IcuDuration, KeptTextsFollowTheUnitTheValueAndTheirOrder)
{
    // The same amount in other units or another order is another text; more texts than are
    // kept, and the first ones again after them.
    using U = IcuDurationUnit;
    EXPECT_EQ(icuFormatDuration({{U::Minute, 5}}, "en_US"), "5 min");
    EXPECT_EQ(icuFormatDuration({{U::Second, 5}}, "en_US"), "5 sec");
    EXPECT_EQ(icuFormatDuration({{U::Hour, 2}, {U::Minute, 3}}, "en_US"), "2 hr, 3 min");
    EXPECT_EQ(icuFormatDuration({{U::Minute, 3}, {U::Hour, 2}}, "en_US"), "3 min, 2 hr");
    EXPECT_EQ(icuFormatDuration({{U::Second, 5}}, "de_DE"), measureFormatText({{U::Second, 5}}, "de_DE"));
    for (int round = 0; round < 2; ++round)
        for (std::int64_t value = 0; value < 5000; value += round == 0 ? 1 : 499)
            ASSERT_EQ(icuFormatDuration({{U::Day, value}, {U::Hour, 1}}, "ru_RU"),
                      measureFormatText({{U::Day, value}, {U::Hour, 1}}, "ru_RU"))
                << value;
}

TEST(IcuDuration, ThreadsFormatAtOnceWithTheirOwnFormats)
{
    std::vector<std::string> expected;
    for (const char* locale : kDurationLocales) expected.push_back(measureFormatText(kDurationCases[3], locale));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (std::size_t l = 0; l < std::size(kDurationLocales); ++l)
                    if (icuFormatDuration(kDurationCases[3], kDurationLocales[(l + t) % std::size(kDurationLocales)]) !=
                        expected[(l + t) % std::size(kDurationLocales)])
                        ++wrong[t];
        });
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace TestFile_platform_icu_IcuDateFormatTest
