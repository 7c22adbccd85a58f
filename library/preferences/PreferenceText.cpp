// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/PreferenceText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace Corvelane::Data::PreferenceText {

namespace {

// Converts integers, doubles and rectangles to preference text and back. The integer readers share
// readMagnitude, which keeps sign and size apart so that each reader can apply its own range. Of
// the two readDouble overloads, the private one moves a cursor through a longer text for readRect,
// while the public one insists on using the whole text. A reader that fails returns nothing, never
// a partial value.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Sign and magnitude of the leading decimal number; nothing without a digit or when the
// magnitude exceeds 64 bits.
struct Magnitude {
    bool negative = false;
    std::uint64_t value = 0;
};

std::optional<Magnitude> readMagnitude(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    Magnitude result;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        result.negative = text[at] == '-';
        ++at;
    }
    // The sign has been consumed and an unsigned std::from_chars accepts none, so "+-5" fails.
    // "12abc" gives 12, and an empty rest gives an error.
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, result.value, 10);
    if (error != std::errc() || end == first) return std::nullopt;
    return result;
}

// On success `at` stands just behind the number, ready for the caller to check the separator. On
// failure it may already have passed blanks and a sign, so the caller must not resume from it.
std::optional<double> readDouble(std::string_view text, std::size_t& at)
{
    while (at < text.size() && isSpace(text[at])) ++at;
    // std::from_chars does not accept a leading plus, so the sign is taken off here and applied to
    // the result.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    double value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // A number out of range still counts as read, as scanf takes it (as an infinity).
    if (end == first || (error != std::errc() && error != std::errc::result_out_of_range)) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
    return negative ? -value : value;
}

}  // namespace

std::optional<std::int64_t> readInt64(std::string_view text)
{
    const auto magnitude = readMagnitude(text);
    if (!magnitude) return std::nullopt;
    // A negative number may be one larger in magnitude than a positive one, so the two signs have
    // separate limits.
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude->negative) {
        if (magnitude->value > maximum + 1) return std::nullopt;
        // The magnitude of "-9223372036854775808" is maximum + 1, which has no positive
        // std::int64_t to negate, so the minimum is returned by name.
        return magnitude->value == maximum + 1 ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude->value);
    }
    if (magnitude->value > maximum) return std::nullopt;
    return static_cast<std::int64_t>(magnitude->value);
}

std::optional<std::int32_t> readInt32(std::string_view text)
{
    const auto value = readInt64(text);
    // The range is checked before narrowing: "2147483648" fits 64 bits but gives nothing here
    // instead of wrapping to a negative number.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::uint64_t> readUint64(std::string_view text)
{
    const auto magnitude = readMagnitude(text);
    // "-0" is accepted as 0, while "-1" gives nothing.
    if (!magnitude || (magnitude->negative && magnitude->value != 0)) return std::nullopt;
    return magnitude->value;
}

std::string decimal(std::int64_t value)
{
    // The longest text is 20 characters, either a sign and 19 digits or 20 unsigned digits, so
    // std::to_chars cannot run out of room. It writes no terminator, hence the string built from
    // two pointers.
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return std::string(buffer.data(), end);
}

std::string decimal(std::uint64_t value)
{
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return std::string(buffer.data(), end);
}

std::optional<double> readDouble(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Stricter than the integer readers: " 1.5", "+1.5" and "1.5x" all give nothing.
    // std::from_chars also understands "inf" and "nan", which the finite check turns away.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string fixed(double value, int decimals)
{
    // Large enough for any double in fixed notation (309 digits) and its decimals.
    std::array<char, 400> buffer;
    // The result's error code is not examined, so `decimals` must stay small. A sign, 309 digits
    // and the point leave 89 characters for decimals.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string rect(const PreferenceRect& value)
{
    return fixed(value.x, 2) + "," + fixed(value.y, 2) + "," + fixed(value.width, 2) + "," + fixed(value.height, 2);
}

std::optional<PreferenceRect> readRect(std::string_view text)
{
    std::array<double, 4> numbers{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            // The comma must directly follow the previous number, because blanks are skipped only
            // in front of a number: "1, 2,3,4" is read, "1 ,2,3,4" is not.
            if (at >= text.size() || text[at] != ',') return std::nullopt;
            ++at;
        }
        const auto number = readDouble(text, at);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return PreferenceRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace Corvelane::Data::PreferenceText
