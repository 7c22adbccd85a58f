// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/TagValues.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "foundation/strings/DateText.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Tags::Values {

std::optional<double> decimal(const std::string& text)
{
    try {
        const double v = Util::parseLocaleNumber(text);
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<std::int32_t> leadingInt(const std::string& text)
{
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return std::int32_t(v);
}

bool endsWithDb(const std::string& text)
{
    const std::size_t n = text.size();
    return n >= 3 && (text[n - 2] == 'd' || text[n - 2] == 'D') && (text[n - 1] == 'b' || text[n - 1] == 'B');
}

std::optional<double> gain(const std::string& text)
{
    const auto v = decimal(text);
    if (!v)
        return std::nullopt;
    if (endsWithDb(text))
        return v;
    if (*v >= -14.0 && *v < 20.0)
        return v;
    return std::nullopt;
}

std::int64_t dayEpoch(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Tags may hold any number; the calendar conversion only sees sensible years.
    year = std::clamp<std::int64_t>(year, 1, 9999);
    month = std::clamp<std::int64_t>(month, 0, 1200);
    day = std::clamp<std::int64_t>(day, 0, 40000);
    std::tm tm{};
    tm.tm_year = int(year - 1900);
    tm.tm_mon = int((month == 0 ? 1 : month) - 1);
    tm.tm_mday = int(day == 0 ? 1 : day);
    return Util::epochFromDate(tm);
}

std::optional<std::int64_t> releaseTime(const std::string& text)
{
    const std::size_t n = text.size();
    int y = 0, m = 1, d = 1;
    if (n == 0 || n == 5 || n == 6)
        return std::nullopt;
    if (n <= 4) {
        if (std::sscanf(text.c_str(), "%d", &y) != 1)
            return std::nullopt;
    } else {
        const char* format = text[4] == '-' ? "%d-%d-%d" : "%d/%d/%d";
        if (std::sscanf(text.c_str(), format, &y, &m, &d) < 1)
            return std::nullopt;
    }
    return dayEpoch(y, m, d);
}

void applyYear(TrackFileInfo& info, std::int64_t value)
{
    if (value > 10000) {
        info.year = std::int32_t(std::min<std::int64_t>(value / 10000, INT32_MAX));
        info.releaseDate = dayEpoch(value / 10000, (value / 100) % 100, value % 100);
    } else if (value > 0) {
        info.year = std::int32_t(value);
    }
}

static std::tm utcDay(std::int64_t epochSeconds)
{
    std::time_t t = std::time_t(epochSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string dateText(std::int64_t epochSeconds, char separator)
{
    const std::tm tm = utcDay(epochSeconds);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04u%c%02u%c%02u", unsigned(tm.tm_year + 1900), separator,
                  unsigned(tm.tm_mon + 1), separator, unsigned(tm.tm_mday));
    return buffer;
}

std::int32_t yearOf(std::int64_t epochSeconds)
{
    return utcDay(epochSeconds).tm_year + 1900;
}

// The shared decimal writer drops a fraction that rounds up to a whole unit instead of
// carrying it (0.99999997 would come out as "0.000000"); such values are handed over
// already carried.
static double carried(double value, int decimals)
{
    const double whole = std::trunc(value);
    const double scale = std::pow(10.0, decimals);
    if (std::trunc(std::fabs(value - whole) * scale + 0.05) >= scale)
        return whole + (value < 0 ? -1.0 : 1.0);
    return value;
}

std::optional<std::string> gainText(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Util::formatDecimal(carried(*value, 2), 2) + "dB";
}

std::optional<std::string> sixDecimals(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Util::formatDecimal(carried(*value, 6), 6);
}

std::optional<std::string> intText(const std::optional<std::int32_t>& value)
{
    if (!value)
        return std::nullopt;
    return std::to_string(*value);
}

std::optional<std::string> text(const std::string& value)
{
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> starsText(const std::optional<std::int32_t>& rating)
{
    if (!rating)
        return std::nullopt;
    return std::to_string(std::clamp(*rating, 0, 100) / 20);
}

bool isPng(const std::vector<std::uint8_t>& bytes)
{
    static const std::uint8_t magic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= 8 && std::equal(magic, magic + 8, bytes.begin());
}

std::string imageMimeType(const std::vector<std::uint8_t>& bytes)
{
    if (isPng(bytes))
        return "image/png";
    if (bytes.size() >= 6 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8')
        return "image/gif";
    return "image/jpeg";
}

void appendPaired(std::vector<SortableName>& list, const std::vector<std::string>& names,
                  const std::optional<std::vector<std::string>>& sortNames)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        SortableName entry{names[i], std::nullopt};
        if (sortNames && i < sortNames->size())
            entry.sortName = (*sortNames)[i];
        list.push_back(std::move(entry));
    }
}

std::optional<std::vector<std::string>> sortTexts(const std::vector<SortableName>& list)
{
    const bool any = std::any_of(list.begin(), list.end(), [](const SortableName& n) { return n.sortName.has_value(); });
    if (!any)
        return std::nullopt;
    std::vector<std::string> out;
    for (const SortableName& n : list)
        out.push_back(n.sortName ? *n.sortName : n.name);
    return out;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::int32_t scaledRating(long long value, int factor)
{
    return std::int32_t(std::clamp<long long>(value, 0, 100 / factor) * factor);
}

}  // namespace Corvelane::Tags::Values
