// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions every tag kind shares: the numbers and dates that other taggers write as
// text, the texts we write back, and the pairing of names with sort names. No state; any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags::Values {

// The decimal number of a text written with "." or ",", a unit behind it ignored; empty
// when it does not start with a number.
std::optional<double> decimal(const std::string& text);
// The leading decimal integer (leading blanks and a sign allowed, the rest ignored); empty
// when there are no digits or the value does not fit 32 bits.
std::optional<std::int32_t> leadingInt(const std::string& text);
// A ReplayGain text: taken whatever its size when it ends in "dB" (any case, at least three
// characters), otherwise only from -14 up to below 20.
std::optional<double> gain(const std::string& text);
// A release time: a year alone (up to 4 bytes), nothing for 5 or 6 bytes, else
// year-month-day with "-" (fifth character) or "/" between; missing parts count as 1.
std::optional<std::int64_t> releaseTime(const std::string& text);
// Midnight UTC of a calendar day; the year is clamped to 1..9999, month 0 or day 0 count as 1.
std::int64_t dayEpoch(std::int64_t year, std::int64_t month, std::int64_t day);
// A generic year that may hold a whole date YYYYMMDD: sets `year` and, for a date,
// `releaseDate` of the record.
void applyYear(TrackFileInfo& info, std::int64_t value);
// "YYYY<sep>MM<sep>DD" of the UTC day of an instant.
std::string dateText(std::int64_t epochSeconds, char separator);
// The year of the UTC day of an instant.
std::int32_t yearOf(std::int64_t epochSeconds);

// Written forms; empty for a missing or non-finite value (which then removes the key).
std::optional<std::string> gainText(const std::optional<double>& value);
std::optional<std::string> sixDecimals(const std::optional<double>& value);
std::optional<std::string> intText(const std::optional<std::int32_t>& value);
// A text as written; empty (removing the key) when the text is empty.
std::optional<std::string> text(const std::string& value);
// A 0..100 rating as the whole stars 0..5 that the plain-text tag kinds hold.
std::optional<std::string> starsText(const std::optional<std::int32_t>& rating);

// The MIME type of cover bytes by their first bytes; JPEG when unknown.
std::string imageMimeType(const std::vector<std::uint8_t>& bytes);
bool isPng(const std::vector<std::uint8_t>& bytes);

// Appends names to `list`, pairing sort names by position. Names beyond the sort names keep
// no sort name rather than being dropped, so a later write does not lose them.
void appendPaired(std::vector<SortableName>& list, const std::vector<std::string>& names,
                  const std::optional<std::vector<std::string>>& sortNames);
// The sort texts written beside a list: each entry's sort name or its name; empty when no
// entry has a sort name.
std::optional<std::vector<std::string>> sortTexts(const std::vector<SortableName>& list);

// True when the text ends in "d" and "b" (any case) and is at least three bytes long.
bool endsWithDb(const std::string& text);
std::string upper(std::string text);
// A rating scaled from a small tag number, clamped to 0..100.
std::int32_t scaledRating(long long value, int factor);

}  // namespace Corvelane::Tags::Values
