// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/TextBridge.h"

#include "foundation/util/Strings.h"

namespace Corvelane::Util {

namespace {

// Converts between UTF-8, UTF-32 and UTF-16, and shortens UTF-16 text to a measured width.
// Decoding checks the whole text first and gives all or nothing; encoding goes through one
// function that puts U+FFFD for what UTF-8 cannot hold and carries on. Shortening counts in UTF-16
// units, so its cuts are first moved back to a character boundary.
constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kEllipsis = u'\u2026';

void appendUtf8(std::string& out, char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
    if (c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes well-formed UTF-8 (checked by the caller).
template <typename Emit>
void decodeUtf8(std::string_view text, Emit emit)
{
    // The first byte alone decides the length, and the bytes after it are read without a bounds
    // check, hence the need for well-formed input.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        emit(c);
        i += static_cast<std::size_t>(length);
    }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Marks drawn over the character before them: a cut in front of one would strip it off.
bool isCombiningMark(char16_t u)
{
    // Variation selectors and the zero width joiner (U+200D) count as marks too, so they stay with
    // the character they follow.
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) || (u >= 0x1DC0 && u <= 0x1DFF)
        || (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE20 && u <= 0xFE2F) || (u >= 0xFE00 && u <= 0xFE0F)
        || u == 0x200D;
}

// The largest cut at or below `n` that keeps whole characters with their marks.
std::size_t boundaryAtOrBelow(std::u16string_view text, std::size_t n)
{
    while (n > 0 && n < text.size() && (isLowSurrogate(text[n]) || isCombiningMark(text[n]))) --n;
    // A cut at 0 or at the end comes back unchanged. For "e" followed by U+0301, a cut at 1 goes
    // back to 0.
    return n;
}

}  // namespace

std::u32string wideFromUtf8(std::string_view text)
{
    std::u32string out;
    if (!isValidUtf8(text)) return out;
    decodeUtf8(text, [&out](char32_t c) { out += c; });
    return out;
}

std::string utf8FromWide(std::u32string_view text)
{
    std::string out;
    for (const char32_t c : text) appendUtf8(out, c);
    return out;
}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    if (!isValidUtf8(text)) return out;
    decodeUtf8(text, [&out](char32_t c) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    });
    return out;
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate without its partner is replaced alone; the unit after it is then read
        // on its own.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, isHighSurrogate(u) || isLowSurrogate(u) ? kReplacement : u);
        }
    }
    return out;
}

std::u16string truncatedToWidth(std::u16string_view text, double width, const TextMeasurer& measurer)
{
    if (measurer.width(text) <= width + 1) return std::u16string(text);
    const auto withEllipsis = [&](std::size_t n) {
        std::u16string candidate(text.substr(0, boundaryAtOrBelow(text, n)));
        candidate += kEllipsis;
        return candidate;
    };
    // Bisection relies on the width growing with the cut. With 10 per unit and a width of 35,
    // "abcdef" tries 3 (40, too wide), then 1 (20, fits), and ends at 2: "ab…", 30 wide.
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::u16string candidate = withEllipsis(mid);
        const double w = measurer.width(candidate);
        if (w < width) {
            lo = mid + 1;
        } else if (w > width) {
            // Reached with lo 0 and hi 1, the one case where mid is 0; going on would wrap mid - 1
            // round to a huge value.
            if (lo + hi < 2) return std::u16string(1, kEllipsis);
            hi = mid - 1;
        } else {
            return candidate;
        }
    }
    // One character less when the last candidate is still too wide: the cut steps back over
    // a whole character, however many units it takes.
    const std::size_t cut = boundaryAtOrBelow(text, hi);
    const std::u16string last = withEllipsis(cut);
    // The loop can end on a cut it never measured, so the result is measured once more, with the
    // same slack of one unit as at the start.
    if (measurer.width(last) > width + 1 && cut > 0) return withEllipsis(cut - 1);
    return last;
}

}  // namespace Corvelane::Util
