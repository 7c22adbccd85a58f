// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and durations as the user's locale writes them, in the local time zone.

#include <cstdint>
#include <ctime>
#include <string>

namespace Corvelane::Util {

// With `usePrecision`: precision 0 gives "", 1 or 2 the year alone, 3 or more the short
// date. Without: always the short date. Any thread.
std::string formatDate(std::int64_t epochSeconds, int precision, bool usePrecision);
// The medium date and the short time. Any thread.
std::string formatDateTime(std::int64_t epochSeconds);
// At most the two largest units in abbreviated form (3725 s shows hours and minutes). Any
// thread.
std::string formatDuration(std::int64_t seconds);
// Midnight GMT at the start of the date (tm_year from 1900, tm_mon 0-11, tm_mday); the
// time fields are ignored. Any thread.
std::int64_t epochFromDate(const std::tm& date);

}  // namespace Corvelane::Util
