// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/DateText.h"

#include "foundation/system/SystemInfo.h"
#include "platform/icu/IcuDateFormat.h"

#include <vector>

namespace Corvelane::Util {

using Platform::IcuDateStyle;
using Platform::IcuDurationPart;
using Platform::IcuDurationUnit;

// Writes points in time and lengths of time as text through ICU, and turns a civil date into epoch
// seconds with integer arithmetic alone. The formatting functions ask for the locale id on each
// call, so none of them holds a locale or other state. The way back from a date uses neither ICU
// nor a time zone.
std::string formatDate(std::int64_t epochSeconds, int precision, bool usePrecision)
{
    if (usePrecision && precision <= 0) return {};
    if (usePrecision && precision <= 2) return Platform::icuFormatDatePattern(epochSeconds, "yyyy", currentLocaleId());
    return Platform::icuFormatDate(epochSeconds, IcuDateStyle::Short, IcuDateStyle::None, currentLocaleId());
}

std::string formatDateTime(std::int64_t epochSeconds)
{
    return Platform::icuFormatDate(epochSeconds, IcuDateStyle::Medium, IcuDateStyle::Short, currentLocaleId());
}

std::string formatDuration(std::int64_t seconds)
{
    const bool negative = seconds < 0;
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    const std::pair<IcuDurationUnit, std::uint64_t> units[] = {
        {IcuDurationUnit::Day, 86'400}, {IcuDurationUnit::Hour, 3'600}, {IcuDurationUnit::Minute, 60},
        {IcuDurationUnit::Second, 1}};
    std::vector<IcuDurationPart> parts;
    int shown = 0;
    // 3725 s skips the day, takes 1 hour and 2 minutes, and stops at the seconds. 86460 s gives 1
    // day alone: the zero hour uses up the second place.
    for (const auto& [unit, size] : units) {
        const std::uint64_t value = rest / size;
        rest %= size;
        // The two units from the largest one present; a zero between them is left out.
        if (shown == 0 && value == 0) continue;
        if (shown++ >= 2) break;
        if (value != 0) parts.push_back({unit, static_cast<std::int64_t>(value)});
    }
    // Zero seconds passes no unit in the loop, so it is shown as 0 seconds.
    if (parts.empty()) parts.push_back({IcuDurationUnit::Second, 0});
    if (negative) parts.front().value = -parts.front().value;
    return Platform::icuFormatDuration(parts, currentLocaleId());
}

std::int64_t epochFromDate(const std::tm& date)
{
    // Days from the civil date in the proleptic Gregorian calendar.
    std::int64_t year = static_cast<std::int64_t>(date.tm_year) + 1900;
    std::int64_t month = date.tm_mon;
    // Months outside 0-11 carry into the year: 12 becomes January of the next one, -1 December of
    // the one before.
    year += month / 12;
    month %= 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    const std::int64_t m = month + 1;
    // Years are counted from March, which puts the leap day last, where it shifts no other month.
    const std::int64_t y = m <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.tm_mday - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 gives era 4 and day 135080 of it: 4 * 146097 + 135080 - 719468 = 0.
    return (era * 146'097 + dayOfEra - 719'468) * 86'400;
}

}  // namespace Corvelane::Util
