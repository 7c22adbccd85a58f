// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text functions over UTF-8 byte strings: percent coding, numbers written by other
// programs, character-set repair and line reading. No state; any thread.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Util {

// Letters, digits and "-._~" stay; every other byte becomes "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);
// "%" and the next two characters (fewer at the end) become one byte, whatever they are;
// "+" stays "+". The result may be invalid UTF-8.
std::string percentDecode(std::string_view text);

// A decimal number written with "." or "," as the separator ("12,5", "-0.5", "1.25 dB").
// The first "." wins over ","; a text without either reads as a plain number. Throws
// std::invalid_argument or std::out_of_range like the standard conversions. Never depends
// on the C locale.
double parseLocaleNumber(const std::string& text);

// At most `decimals` decimals, cut off rather than rounded (2.349 gives "2.34"); whole
// values without a point ("5"). `decimals` above 17 counts as 17.
std::string formatDecimal(double value, int decimals);

// The bytes read as ISO-8859-1 and written as UTF-8.
std::string convertCharset(std::string_view text);
// True for well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);
// The text itself when it is valid UTF-8, else the whole text read as ISO-8859-1.
std::string ensureUtf8(std::string_view text);
// Length of the well-formed UTF-8 sequence at byte `i` (below the text's size), or 0 where
// none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);
// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD:
// how a name made of bytes (a file's, a folder's) is shown, its good characters kept.
std::string utf8WithReplacement(std::string_view text);

// Replaces every occurrence, never searching inside what it inserted. An empty search
// text changes nothing.
void replaceAll(std::string& text, std::string_view search, std::string_view replacement);

// One line ended by "\n", "\r" or "\r\n". At the end of the stream an empty line marks it
// ended, and the next call fails, so a reading loop sees at most one final empty line.
std::istream& readLine(std::istream& in, std::string& line);

// strtoll's reading: leading blanks and a sign, digits up to the first other character;
// nothing without digits or outside 64 bits.
std::optional<std::int64_t> leadingInteger(const std::string& text);

// The longest start of `text` of at most `maxBytes` bytes that ends between two characters:
// a multi-byte character is never split.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace Corvelane::Util
