// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/hra/HraJson.h"

#include "foundation/strings/DateText.h"

#include <rapidjson/document.h>

#include <cctype>
#include <ctime>

namespace Corvelane::Streaming {

// Turns loosely typed members of HRA replies into plain C++ values: verdicts, texts, ids,
// addresses and dates. The functions keep no state between calls, so they can run in any order.
// Input that does not fit comes back as false, an empty text or no value, which leaves the
// decision to the caller.
bool hraStatusBeginsWithOk(const Data::JsonValue& root)
{
    const auto status = Data::jsonString(Data::jsonMember(root, "response_status"));
    return status && status->size() >= 2 && status->substr(0, 2) == "OK";
}

bool hraStatusIsOk(const Data::JsonValue& root)
{
    const auto status = Data::jsonString(Data::jsonMember(root, "response_status"));
    return status && *status == "OK";
}

// A missing member, a non-string and an empty string all look the same here; hraOptionalText keeps
// an empty string apart from the other two.
std::string hraText(const Data::JsonValue& object, std::string_view key)
{
    return hraOptionalText(object, key).value_or(std::string());
}

std::optional<std::string> hraOptionalText(const Data::JsonValue& object, std::string_view key)
{
    if (const auto text = Data::jsonString(Data::jsonMember(object, key))) return std::string(*text);
    return std::nullopt;
}

std::optional<std::string> hraIdText(const Data::JsonValue* value)
{
    if (const auto number = Data::jsonInt64(value)) {
        // A negative number ends the search here and is not tried as a string. A string id is
        // returned as it stands, unchecked.
        if (*number < 0) return std::nullopt;
        return std::to_string(*number);
    }
    if (const auto text = Data::jsonString(value)) return std::string(*text);
    return std::nullopt;
}

bool hraIsUnreservedId(std::string_view text)
{
    if (text.empty()) return false;
    // Plain ASCII ranges keep the locale out of the test, so each byte of a UTF-8 letter is
    // refused.
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.' && c != '_' && c != '~') return false;
    }
    return true;
}

std::string hraImageUrl(const std::string& text)
{
    if (text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0) return text;
    return "https://" + text;
}

std::optional<std::int64_t> hraDateFromText(const std::string& text)
{
    if (text.size() < 7) return std::nullopt;
    // "%d-%d-%d" read by hand: scanf is the slowest step of a large album page.
    int fields[3] = {0, 0, 0};
    int read = 0;
    std::size_t at = 0;
    // Each round takes a dash (except the first), optional spaces, a sign and digits. The first
    // field that cannot be read ends the loop and leaves the rest at 0: "2024-05" gives read = 2
    // and day 0, raised to 1 below.
    while (read < 3) {
        if (read > 0) {
            if (at >= text.size() || text[at] != '-') break;
            ++at;
        }
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) break;
        long long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Further digits are skipped but still consumed. The largest result is 99999999 * 10 +
            // 9 = 999999999, which fits the int cast below.
            if (value < 100000000) value = value * 10 + (text[at] - '0');
            ++at;
        }
        fields[read++] = static_cast<int>(negative ? -value : value);
    }
    int year = fields[0], month = fields[1], day = fields[2];
    // A year below 1 is a placeholder ("0000-00-00"), and a zero month or day would roll
    // the date back into the previous month or year.
    if (read < 1 || year < 1) return std::nullopt;
    if (month < 1) month = 1;
    if (day < 1) day = 1;
    std::tm date{};
    // tm counts years from 1900 and months from 0: 2024-05-17 is stored as 124, 4, 17.
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    return Util::epochFromDate(date);
}

bool hraIsWebAddress(const std::string& text)
{
    std::size_t start = 0;
    if (text.rfind("https://", 0) == 0)
        start = 8;
    else if (text.rfind("http://", 0) == 0)
        start = 7;
    else
        return false;
    if (text.size() <= start || text[start] == '/') return false;
    // Without the cast, bytes above 0x7f would be negative where char is signed and be refused as
    // control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace Corvelane::Streaming
