// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and durations written in a locale's own way, through ICU, in the process's time
// zone.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Platform {

enum class IcuDateStyle { None, Short, Medium };

// The moment (seconds since 1970) in the date and time styles of the locale ("fr_FR").
// Empty when ICU cannot format. Any thread.
std::string icuFormatDate(std::int64_t epochSeconds, IcuDateStyle dateStyle, IcuDateStyle timeStyle,
                          const std::string& localeId);
// The moment through an ICU date pattern ("yyyy"). Any thread.
std::string icuFormatDatePattern(std::int64_t epochSeconds, const std::string& pattern, const std::string& localeId);

enum class IcuDurationUnit { Day, Hour, Minute, Second };
struct IcuDurationPart {
    IcuDurationUnit unit;
    std::int64_t value;
};
// A duration in the locale's abbreviated units ("1 hr, 2 min"). Any thread.
std::string icuFormatDuration(const std::vector<IcuDurationPart>& parts, const std::string& localeId);

}  // namespace Corvelane::Platform
