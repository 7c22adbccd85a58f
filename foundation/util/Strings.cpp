// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Strings.h"

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Corvelane::Util {

namespace {

// The bytes percentEncode leaves as they are. Plain ranges are compared instead of calling
// isalnum, so the C locale has no say and a byte above 0x7F is never taken for a letter.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The value of a hex digit in either case, or -1 for any other character, which percentDecode
// takes as the end of the number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The standard whole-text conversion to double (leading blanks, a sign, trailing text
// ignored), without the C locale that std::stod would consult.
double toDouble(std::string_view text)
{
    // from_chars skips neither blanks nor a "+", so both are passed over by hand before it is
    // called.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes its own "-"; a second sign is not a number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) throw std::invalid_argument("parseLocaleNumber");
    double value = 0.0;
    // Reading stops at the first character that does not belong to the number and what follows is
    // not looked at, so "12 dB" gives 12.
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument("parseLocaleNumber");
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("parseLocaleNumber");
    return negative ? -value : value;
}

// The standard base-10 conversion to a 64-bit integer; `used` is the number of characters
// read, blanks and sign included.
std::int64_t toInteger(std::string_view text, std::size_t& used)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // start is where from_chars begins. It moves past a "+", which from_chars refuses, but stays
    // on a "-", which it reads itself.
    std::size_t start = i;
    if (i < text.size() && text[i] == '+') start = ++i;
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument("parseLocaleNumber");
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("parseLocaleNumber");
    // A "+" followed by "-" is not a number.
    if (start > 0 && text[start - 1] == '+' && start < text.size() && text[start] == '-')
        throw std::invalid_argument("parseLocaleNumber");
    // Counted from the start of the text and not from the first digit. parseLocaleNumber uses the
    // count as the number of decimals.
    used = static_cast<std::size_t>(r.ptr - text.data());
    return value;
}

}  // namespace

std::string percentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, in which every byte becomes three characters.
    out.reserve(text.size() * 3);
    // The bytes are taken as unsigned: a negative char shifted right would index outside kHex. The
    // two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Up to two characters are consumed whatever they are; the value stops at the first
        // that is not a hex digit.
        const std::size_t take = std::min<std::size_t>(2, text.size() - i - 1);
        int value = 0;
        // "%2F" gives 2 * 16 + 15 = 47, which is "/". In "%4G" the value stays 4, yet the "G" is
        // consumed as well.
        for (std::size_t k = 0; k < take; ++k) {
            const int digit = hexValue(text[i + 1 + k]);
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
        // Skips the characters taken; the loop's own step then passes the "%".
        i += take;
    }
    return out;
}

double parseLocaleNumber(const std::string& text)
{
    std::size_t separator = text.find('.');
    // A "." that ends the text separates nothing, so the comma gets its turn. When that also
    // fails, as in "5.", the whole text is read as a plain number.
    if (separator == std::string::npos || separator + 1 == text.size()) separator = text.find(',');
    if (separator == std::string::npos || separator + 1 == text.size()) return toDouble(text);

    std::size_t used = 0;
    const std::string_view view(text);
    const std::int64_t integerPart = toInteger(view.substr(0, separator), used);
    // "-0" reads as the integer 0 and loses its sign, so "-0.5" would come out as 0.5. The sign is
    // remembered here and put back at the end.
    const bool negativeZero = integerPart == 0 && view.substr(0, separator).find('-') != std::string_view::npos;

    const std::string_view after = view.substr(separator + 1);
    std::int64_t fraction = 0;
    try {
        // The digits after the separator are read as an integer and scaled by how many there were:
        // "1.25 dB" gives 25 with used = 2, so 0.25, and "1.05" gives 5 with used = 2, so 0.05. A
        // fraction of "12345678901234567890" overflows and is read again as 12345678 with used =
        // 8. When the second reading fails too, its exception reaches the caller.
        fraction = toInteger(after, used);
    } catch (const std::exception&) {
        // A fraction too long for 64 bits still has meaningful leading digits.
        fraction = toInteger(after.substr(0, 8), used);
    }
    const double scaled = static_cast<double>(fraction) / std::pow(10.0, static_cast<double>(used));
    // The fraction moves the value away from zero: "-2.5" is -2 - 0.5, not -2 + 0.5.
    double result = integerPart >= 0 ? static_cast<double>(integerPart) + scaled
                                     : static_cast<double>(integerPart) - scaled;
    if (negativeZero) result = -result;
    return result;
}

std::string formatDecimal(double value, int decimals)
{
    // Infinities and NaN have no fraction to scale, and converting one to an integer further down
    // would be undefined, so they leave here.
    if (!std::isfinite(value)) {
        char buffer[16];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, r.ptr);
    }
    // 10 to the 17th still fits the 64-bit scale below; a count of 20 would overflow it.
    decimals = std::clamp(decimals, 0, 17);
    const double integerPart = std::trunc(value);
    const double fractionPart = std::fabs(value - integerPart);

    // The largest double has 309 digits before the point, so the fixed form always fits.
    char buffer[400];
    std::string out;
    if (value < 0) out += '-';
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(integerPart), std::chars_format::fixed, 0);
    out.append(buffer, r.ptr);
    if (decimals == 0) return out;

    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The 0.05 absorbs representation error (1.05 is stored as 1.04999...); digits past
    // `decimals` are cut, not rounded.
    std::uint64_t digits = static_cast<std::uint64_t>(static_cast<double>(scale) * fractionPart + 0.05);
    // Tested before the remainder is taken, so that 5.0 gives "5" while 1.9996 with two decimals,
    // whose digits reach 100, gives "1.00".
    if (digits == 0) return out;
    // A fraction nudged up to a whole unit writes zeros rather than carrying ("1.00").
    digits %= scale;
    // Filled with zeros and written from the right, which keeps leading zeros: 5.05 with two
    // decimals has digits = 5 and gives "05".
    std::string fraction(static_cast<std::size_t>(decimals), '0');
    for (int i = decimals - 1; i >= 0 && digits > 0; --i) {
        fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    return out + "." + fraction;
}

std::string convertCharset(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Each byte from 0x80 up is its own code point and takes two bytes: E9 gives C0 | 3 =
            // C3 and 80 | 29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t value = 0;
        // The smallest code point that needs this length. A smaller one is an overlong form: C0 AF
        // decodes to 2F, below 0x80, and is refused.
        std::uint32_t minimum = 0;
        if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // i is below n here, so the subtraction cannot wrap; a sequence cut off by the end of the
        // text is invalid.
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

std::string ensureUtf8(std::string_view text)
{
    // All or nothing: one bad byte makes the whole text count as ISO-8859-1, so characters that
    // were good UTF-8 before it are converted byte by byte too.
    if (isValidUtf8(text)) return std::string(text);
    return convertCharset(text);
}

// Accepts the same sequences as isValidUtf8, but by narrowing the range of the second byte instead
// of decoding the value. The caller must keep i below the size, since the first byte is read
// unchecked.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms, so the range starts at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // E0 followed by less than A0 would encode something below U+0800, which has a shorter
        // form. F0 with less than 90 is the same case for four bytes, and F4 with more than 8F
        // would pass U+10FFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

std::string utf8WithReplacement(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is passed over, so a good character right behind a broken one is kept.
            // E2 82 41 gives two replacement characters and then "A".
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

void replaceAll(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty()) return;
    std::size_t pos = text.find(search);
    if (pos == std::string::npos) return;
    // Built anew rather than replaced in place: linear however many matches a long text has.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; pos != std::string::npos; pos = text.find(search, from)) {
        // The search goes on behind the match in the old text, so matches never overlap: "aa"
        // replaced by "b" turns "aaa" into "ba".
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + search.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

std::istream& readLine(std::istream& in, std::string& line)
{
    line.clear();
    // The sentry fails a stream that already reached its end; it skips no white space.
    const std::istream::sentry sentry(in, true);
    if (!sentry) return in;
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // A last line without a line end is returned with the stream still good. The next call
            // finds nothing and sets only eofbit, which does not yet count as failure; the call
            // after that is failed by the sentry.
            if (line.empty()) in.setstate(std::ios::eofbit);
            return in;
        }
        if (c == '\n') return in;
        if (c == '\r') {
            // Only peeks after "\r": a character other than "\n" belongs to the next line and must
            // stay in the buffer.
            if (buffer->sgetc() == '\n') buffer->sbumpc();
            return in;
        }
        line += static_cast<char>(c);
    }
}

std::optional<std::int64_t> leadingInteger(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would otherwise
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. With 61 C3 A9 and a limit of 2 it is A9, a continuation byte, so end goes back to
    // 1 and only "a" remains.
    std::size_t end = maxBytes;
    // Back over continuation bytes to the lead byte of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

}  // namespace Corvelane::Util
