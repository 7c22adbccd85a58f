// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts between the engine and the interface: the engine's UTF-8 byte strings, the wide
// strings of 32-bit code points some callers keep, the UTF-16 units interface toolkits
// measure, and a text shortened with a trailing "…" to fit a width. No state; any thread.

#include <string>
#include <string_view>

namespace Corvelane::Util {

// The code points of UTF-8 text; "" for bytes that are not well-formed UTF-8.
std::u32string wideFromUtf8(std::string_view text);
// UTF-8 of every code point, a NUL included (the length counts, as in the interface's own
// strings); a surrogate or a value past U+10FFFF becomes U+FFFD.
std::string utf8FromWide(std::u32string_view text);

// UTF-16 of UTF-8 text; "" for bytes that are not well-formed UTF-8.
std::u16string utf16FromUtf8(std::string_view text);
// UTF-8 of every UTF-16 unit, a NUL included; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// How wide a text is drawn, in the caller's unit (points, pixels). The interface gives its
// font metrics; tests use a fixed advance.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual double width(std::u16string_view text) const = 0;
};

// `text` itself when it fits `width` (one unit of slack), else its longest start that fits
// followed by "…", else "…" alone. The start never ends inside a surrogate pair or before a
// combining mark that belongs to its last character. The longest start is found by bisection,
// so a long title costs about log2 of its length in measurements.
std::u16string truncatedToWidth(std::u16string_view text, double width, const TextMeasurer& measurer);

}  // namespace Corvelane::Util
