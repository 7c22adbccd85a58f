// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How single values are written as the text the preferences table keeps, and read back.
// Numbers go through std::to_chars/from_chars: the texts must not change with the C locale
// an interface toolkit may switch to the user's (a "150,00" would break every reader).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

struct PreferenceRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PreferenceRect&) const = default;
};

namespace PreferenceText {

// "1" or "0".
inline std::string flag(bool value) { return value ? "1" : "0"; }
// True only for the exact text "1".
inline bool isTextFlagSet(std::string_view text) { return text == "1"; }

// A decimal integer as C's strtol reads one: leading white space and a sign, then digits up
// to the first other character. Nothing when no digit starts it or it does not fit.
std::optional<std::int64_t> readInt64(std::string_view text);
std::optional<std::int32_t> readInt32(std::string_view text);
// As above; a negative number does not fit.
std::optional<std::uint64_t> readUint64(std::string_view text);

// A finite decimal number spelled by the whole text; nothing for anything else.
std::optional<double> readDouble(std::string_view text);

std::string decimal(std::int64_t value);
std::string decimal(std::uint64_t value);
// Fixed notation with the given number of decimals, as "%.2f" writes.
std::string fixed(double value, int decimals);

// "x,y,width,height", two decimals each.
std::string rect(const PreferenceRect& value);
// Four numbers separated by single commas, each after optional white space; text after
// the fourth is ignored. Nothing unless all four are read.
std::optional<PreferenceRect> readRect(std::string_view text);

}  // namespace PreferenceText
}  // namespace Corvelane::Data
