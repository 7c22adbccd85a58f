// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/IsoTime.h"

#include <cctype>
#include <cmath>
#include <ctime>

namespace Corvelane::Audio {

namespace {

// Turns ISO 8601 text into seconds in one pass from left to right. Both parsers put a Scanner over
// the text and ask it for a character, a fixed run of digits or a decimal number at a time. A
// number that fails part way leaves the position moved, so the parsers give up there instead of
// trying another reading. They write the caller's variable just before returning true, so it keeps
// its old value on failure. The Scanner holds a reference: the text must outlive it.
class Scanner {
public:
    explicit Scanner(const std::string& text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }
    // The end reads as '\0', which is no digit and no separator, so the loops below stop there
    // without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // Exactly `count` digits.
    bool digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(peek())))
                return false;
            value = value * 10 + (m_text[m_at++] - '0');
        }
        return true;
    }
    // A decimal number with an optional fraction ("12", "3.25"); at most 15 digits before the
    // point so the value stays exact and bounded.
    bool decimal(double& value)
    {
        const std::size_t start = m_at;
        value = 0;
        int whole = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            if (++whole > 15)
                return false;
            value = value * 10 + (m_text[m_at++] - '0');
        }
        // A comma is accepted as the decimal mark too. "3.25" becomes 3 + 0.1 * 2 + 0.01 * 5; a
        // mark without digits after it ("3.") is refused.
        if (peek() == '.' || peek() == ',') {
            ++m_at;
            double scale = 0.1;
            int fraction = 0;
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                value += scale * (m_text[m_at++] - '0');
                scale /= 10;
                ++fraction;
            }
            if (fraction == 0)
                return false;
        }
        return m_at > start && whole > 0;
    }

private:
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace

bool parseIsoDateTime(const std::string& text, double& seconds)
{
    Scanner s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!s.digits(4, year) || !s.take('-') || !s.digits(2, month) || !s.take('-') || !s.digits(2, day))
        return false;
    if (!s.take('T') && !s.take('t'))
        return false;
    if (!s.digits(2, hour) || !s.take(':') || !s.digits(2, minute))
        return false;
    double second = 0;
    if (s.take(':') && !s.decimal(second))
        return false;
    // Hour 24 passes because timegm carries it into the next day, and seconds up to just under 61
    // leave room for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second >= 61)
        return false;
    double offset = 0;
    if (s.take('Z') || s.take('z')) {
    } else if (s.peek() == '+' || s.peek() == '-') {
        const double sign = s.peek() == '-' ? -1 : 1;
        s.take(s.peek());
        int zoneHours = 0, zoneMinutes = 0;
        if (!s.digits(2, zoneHours))
            return false;
        // Takes "+01:00", "+0100" and "+01". After a colon the minutes are required; without one
        // they may be absent only if the text ends here.
        if (s.take(':') ? !s.digits(2, zoneMinutes) : (!s.atEnd() && !s.digits(2, zoneMinutes)))
            return false;
        if (zoneHours > 14 || zoneMinutes > 59)
            return false;
        offset = sign * (zoneHours * 3600.0 + zoneMinutes * 60.0);
    }
    if (!s.atEnd())
        return false;
    // tm_sec stays 0: the seconds are added later as a double, which keeps their fraction.
    // "1970-01-02T00:00+01:00" gives 86400 + 0 - 3600 = 82800.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    const std::time_t base = timegm(&fields);
    if (base == std::time_t(-1) && !(year == 1969 && month == 12 && day == 31))
        return false;
    // A local time at an offset east of UTC happened that much earlier.
    seconds = double(base) + second - offset;
    return true;
}

bool parseIsoDuration(const std::string& text, double& seconds)
{
    Scanner s(text);
    if (!s.take('P'))
        return false;
    double total = 0;
    bool any = false;
    bool inTime = false;
    // Time units in the order they may appear, each at most once.
    const char* timeUnits = "HMS";
    bool dayTaken = false;
    std::size_t nextTime = 0;
    while (!s.atEnd()) {
        if (s.take('T')) {
            if (inTime)
                return false;
            inTime = true;
            continue;
        }
        double value = 0;
        if (!s.decimal(value))
            return false;
        // A number at the very end yields '\0' here, which matches no unit below, so "PT5" is
        // refused.
        const char unit = s.peek();
        s.take(unit);
        if (!inTime) {
            // Years and months have no fixed length in seconds.
            if (unit != 'D' || dayTaken)
                return false;
            dayTaken = true;
            total += value * 86400;
        } else {
            std::size_t index = 0;
            while (timeUnits[index] && timeUnits[index] != unit)
                ++index;
            // Units may be left out but not repeated or reversed. In "PT2M1H" the M (index 1) sets
            // nextTime to 2, and the H (index 0) then fails. "PT1H2M3.5S" totals 3600 + 120 + 3.5
            // = 3723.5.
            if (!timeUnits[index] || index < nextTime)
                return false;
            nextTime = index + 1;
            total += value * (unit == 'H' ? 3600 : unit == 'M' ? 60 : 1);
        }
        any = true;
    }
    // "P" and "PT" reach this point without a single value and are refused.
    if (!any || !std::isfinite(total))
        return false;
    seconds = total;
    return true;
}

}  // namespace Corvelane::Audio
