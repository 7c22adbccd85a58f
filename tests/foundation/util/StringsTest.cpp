// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Strings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestFile_foundation_util_StringsTest {

using namespace Corvelane::Util;

// Checks text helpers mostly through tables of input and expected output, with odd and damaged
// input beside the ordinary. Percent coding is run both ways, number and UTF-8 cases pin what
// happens to malformed text, and the line reader is driven until its stream gives no more. Later
// tests repeat several helpers on long texts and compare percent coding with Python's. Expected
// strings are bytes, so a change in one helper's handling of a single bad byte shows up here.
TEST(Strings, PercentCodingRoundTripsEveryByte)
{
    const std::pair<std::string, std::string> encodeCases[] = {
        {"a/b c~", "a%2Fb%20c~"},
        {"", ""},
        {"\n", "%0A"},
        {"\xC3\xA9", "%C3%A9"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"50%+", "50%25%2B"},
    };
    for (const auto& [plain, encoded] : encodeCases) {
        EXPECT_EQ(percentEncode(plain), encoded) << plain;
        EXPECT_EQ(percentDecode(encoded), plain) << encoded;
    }
    // Every byte value once, zero included, which std::string can hold.
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(percentDecode(percentEncode(all)), all);

    // Input the encoder would not produce. "+" is not a space, and hex digits may be of either
    // case. A cut or bad escape still yields one byte from the digits before the fault: "%4" and
    // "%4g" give 4, "%" gives zero.
    const std::pair<std::string, std::string> decodeCases[] = {
        {"%2f%2F", "//"},
        {"a+b", "a+b"},
        {"%41%4", std::string("A\x04", 2)},
        {"%", std::string(1, '\0')},
        {"%zz!", std::string(1, '\0') + "!"},  // both characters consumed whatever they are
        {"%4g", std::string("\x04", 1)},
    };
    for (const auto& [encoded, plain] : decodeCases) EXPECT_EQ(percentDecode(encoded), plain) << encoded;
}

TEST(Strings, ParseLocaleNumberReadsBothSeparators)
{
    // A second separator does not extend the fraction: "1.5,3" is 1.5. In "1,000.5" the fraction
    // is the one after the point, giving 1.5. Fractions are cut after eight digits, and text after
    // the number is ignored.
    const std::pair<const char*, double> cases[] = {
        {"12,5", 12.5},    {"-3.25", -3.25}, {"7.", 7.0},       {"0,05", 0.05},   {"-0.5", -0.5},
        {"-0,5", -0.5},    {"1.5,3", 1.5},   {"1,000.5", 1.5},  {"1.25 dB", 1.25}, {"  42", 42.0},
        {"1e3", 1000.0},   {"5,", 5.0},      {"+2.5", 2.5},     {"3.123456789012345678901", 3.12345678},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(parseLocaleNumber(text), expected) << text;

    // A digit must stand before the separator, and what directly follows it must be a digit or the
    // end: "7." is accepted above, "1.x" is not.
    for (const char* bad : {"", "abc", ".5", "x,5", "1.x", "+-1"})
        EXPECT_THROW(parseLocaleNumber(bad), std::invalid_argument) << bad;
    // Twenty digits exceed a 64-bit integer; this is reported as a range error, not as bad syntax.
    EXPECT_THROW(parseLocaleNumber("99999999999999999999.5"), std::out_of_range);
}

TEST(Strings, FormatDecimalCutsInsteadOfRounding)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // A whole value is written without decimals, 5.0 as "5", while 1.5 is padded to "1.50". The
    // minus sign survives a whole part of zero, as in "-0.25", and 1e20 is written out although it
    // exceeds a 64-bit integer.
    const Case cases[] = {
        {-0.25, 2, "-0.25"}, {5.0, 2, "5"},     {2.349, 2, "2.34"}, {0.996, 2, "0.99"}, {1.05, 2, "1.05"},
        {1.5, 2, "1.50"},    {3.0, 0, "3"},     {3.7, 0, "3"},      {1.9996, 2, "1.00"}, {123456.0, 6, "123456"},
        {0.000001, 6, "0.000001"}, {-7.5, 1, "-7.5"}, {1e20, 2, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDecimal(c.value, c.decimals), c.text) << c.value;
}

TEST(Strings, Utf8RepairConvertsTheWholeTextOnFirstFault)
{
    // One fault makes the whole text count as Latin-1, where each byte from 0x80 up becomes two:
    // 0xE9 turns into 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0xE9 & 0x3F).
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\xC3\xA9 and \xE9", "\xC3\x83\xC2\xA9 and \xC3\xA9"},  // every non-ASCII byte converted
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                        // overlong "/"
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},            // surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}, // past U+10FFFF
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},                // a four-byte character
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                        // cut off by the end
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ensureUtf8(in), out);
    EXPECT_EQ(convertCharset("\xFF\x41"), "\xC3\xBF\x41");
}

TEST(Strings, MalformedUtf8BecomesReplacementCharacters)
{
    // Unlike ensureUtf8, valid characters stay and just the faulty bytes change, each into its own
    // U+FFFD (EF BF BD): the two bytes of a cut-off character give two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \xC3\xA9", "plain \xC3\xA9"},
        {"lone \xE9 byte", "lone \xEF\xBF\xBD byte"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Latin-1 name caf\xE9.flac", "Latin-1 name caf\xEF\xBF\xBD.flac"},
        {"past U+10FFFF \xF4\x90\x80\x80", "past U+10FFFF \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four bytes \xF0\x9F\x8E\xB5", "four bytes \xF0\x9F\x8E\xB5"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(utf8WithReplacement(input), expected) << input;
}

TEST(Strings, ReplaceAllNeverRescansItsReplacement)
{
    struct Case {
        std::string text, search, replacement, result;
    };
    // A rescan of "aa" for "a" would never end. An empty search text leaves the input unchanged.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a\nb\n", "\n", "<br>", "a<br>b<br>"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
    };
    // Taken by copy, because replaceAll changes the text in place and the table is const.
    for (auto c : cases) {
        replaceAll(c.text, c.search, c.replacement);
        EXPECT_EQ(c.text, c.result);
    }
}

TEST(Strings, ReadLineAcceptsEveryLineEnd)
{
    // "\r\n" counts as one line end. An empty line closes each list, whether or not the text ended
    // with a line end: "a\nb" gives "a", "b" and "".
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\nb\rc\n", {"a", "b", "c", ""}},
        {"a\nb", {"a", "b", ""}},
        {"", {""}},
        {"\n\n", {"", "", ""}},
        {"x\r", {"x", ""}},
    };
    for (const auto& [text, expected] : cases) {
        std::istringstream in(text);
        std::vector<std::string> lines;
        std::string line;
        while (readLine(in, line)) lines.push_back(line);
        EXPECT_EQ(lines, expected);
    }
}

// Outside texts can be long; every scanner here walks them in one pass without recursion.
TEST(Strings, LongTextsAreHandledInOnePass)
{
    const std::size_t size = 200 * 1024;
    const std::string longText(size, '\xE9');
    // No 0xE9 here is followed by a continuation byte, so the text is converted and every byte
    // doubles.
    EXPECT_EQ(ensureUtf8(longText).size(), 2 * size);
    EXPECT_EQ(percentDecode(percentEncode(longText)), longText);
    std::string lines;
    for (std::size_t i = 0; i < size / 2; ++i) lines += "a\r";
    std::istringstream in(lines);
    std::string line;
    std::size_t count = 0;
    while (readLine(in, line)) ++count;
    // 102400 lines ended by "\r", plus the closing empty one.
    EXPECT_EQ(count, size / 2 + 1);
    EXPECT_DOUBLE_EQ(parseLocaleNumber("1." + std::string(size, '5')), 1.55555555);
    std::string digits = std::string(size, '1');
    replaceAll(digits, "1", "22");
    EXPECT_EQ(digits.size(), 2 * size);
}

// Python's percent quoting with only "~" kept besides the unreserved set is the same code.
TEST(Strings, PercentEncodingAgreesWithPython)
{
    Corvelane::Testing::TempDir dir;
    std::string bytes;
    // 7919 is odd, so each run of 256 steps meets every byte value once; i / 256 shifts the order
    // from run to run. The 16 runs thus hold each value 16 times, with varying neighbours.
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + i / 256) & 0xFF);
    { std::ofstream(dir.file("in"), std::ios::binary) << bytes; }
    std::string peer;
    // The bytes travel in a file, since a command argument cannot hold a zero byte; write adds no
    // newline, so the output compares exactly.
    const int status = Corvelane::Testing::runCommand(
        "/usr/bin/python3 -c \"import sys,urllib.parse; "
        "sys.stdout.write(urllib.parse.quote(open(sys.argv[1],'rb').read(), safe='~'))\" '" + dir.file("in") + "'",
        &peer);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(percentEncode(bytes), peer);
    EXPECT_EQ(percentDecode(peer), bytes);
}

}  // namespace TestFile_foundation_util_StringsTest
