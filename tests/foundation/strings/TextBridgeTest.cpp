// SPDX-License-Identifier: GPL-3.0-or-later
// Texts between the engine and the interface: conversions both ways, bad bytes, and the
// shortening with "…" measured by a fixed advance of one unit per UTF-16 unit and by
// proportional widths.

#include "foundation/strings/TextBridge.h"

#include <gtest/gtest.h>

namespace TestFile_foundation_strings_TextBridgeTest {

using namespace Corvelane::Util;

// One unit per UTF-16 unit, and it counts how often it is asked.
class FixedAdvance : public TextMeasurer {
public:
    double width(std::u16string_view text) const override
    {
        ++calls;
        return static_cast<double>(text.size());
    }
    mutable int calls = 0;
};

TEST(TextBridge, ConversionsRoundTripAndBadBytesGiveNothing)
{
    const std::string texts[] = {"", "plain", "Dvořák – Symphonie Nr. 9", "\xF0\x9D\x84\x9E clef", "日本語"};
    for (const std::string& text : texts) {
        EXPECT_EQ(utf8FromWide(wideFromUtf8(text)), text);
        EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(text)), text);
    }
    EXPECT_EQ(wideFromUtf8("\xF0\x9D\x84\x9E"), std::u32string(1, U'\U0001D11E'));
    EXPECT_EQ(utf16FromUtf8("\xF0\x9D\x84\x9E").size(), 2u) << "a surrogate pair";
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "ok\xFF"}) {
        EXPECT_TRUE(wideFromUtf8(bad).empty()) << bad;
        EXPECT_TRUE(utf16FromUtf8(bad).empty()) << bad;
    }
    // A NUL is a character like any other, both ways: nothing after it is lost.
    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ(utf8FromWide(std::u32string(U"ab\0cd", 5)), withNul);
    EXPECT_EQ(utf8FromUtf16(std::u16string(u"ab\0cd", 5)), withNul);
    EXPECT_EQ(wideFromUtf8(withNul), std::u32string(U"ab\0cd", 5));
    EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(withNul)), withNul);
    // Units no UTF-8 can hold become U+FFFD.
    EXPECT_EQ(utf8FromWide(std::u32string(1, char32_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8FromUtf16(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(TextBridge, TruncationFitsTheWidthAndCutsOnlyBetweenCharacters)
{
    struct Case {
        const char* what;
        std::u16string text;
        double width;
        std::u16string expected;
    };
    const Case cases[] = {
        {"fits", u"abcdef", 6, u"abcdef"},
        {"one unit over still fits", u"abcdefg", 6, u"abcdefg"},
        {"cut", u"abcdefghij", 6, u"abcde\u2026"},
        {"narrower than the ellipsis", u"abcdefghij", 0.5, u"\u2026"},
        {"empty", u"", -1, u""},
        {"a surrogate pair at the cut", u"abcd\U0001D11Eefgh", 6, u"abcd\u2026"},
        {"a combining mark at the cut", u"abcde\u0301fghij", 6, u"abcd\u2026"},
    };
    for (const Case& c : cases) {
        FixedAdvance measurer;
        const std::u16string result = truncatedToWidth(c.text, c.width, measurer);
        EXPECT_EQ(result, c.expected) << c.what;
        if (c.width >= 1) { EXPECT_LE(static_cast<double>(result.size()), c.width + 1) << c.what; }
    }
}

// Proportional widths, as a real font draws them: "W" and "M" 10 units, "i", "l" and "."
// 2, the ellipsis 6, every other character 5.
class ProportionalAdvance : public TextMeasurer {
public:
    double width(std::u16string_view text) const override
    {
        double total = 0;
        for (const char16_t c : text)
            total += c == u'\u2026' ? 6 : (c == u'W' || c == u'M') ? 10 : (c == u'i' || c == u'l' || c == u'.') ? 2 : 5;
        return total;
    }
};

// The bisection ends on a start that may still be too wide once its ellipsis is added: then
// the cut steps back by one character, and what is answered fits the width with its one unit
// of slack.
TEST(TextBridge, TruncationStepsBackWhenTheLastStartIsTooWide)
{
    struct Case {
        const char* what;
        std::u16string text;
        double width;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a wide letter left over", u"Wolfgang", 30, u"Wolf\u2026"},
        {"a wide letter left over, near the end", u"Mimi Williams", 50, u"Mimi Willi\u2026"},
        {"two narrow letters kept", u"Mimi Williams", 20, u"Mi\u2026"},
        {"down to the ellipsis alone", u"Mimi Williams", 10, u"\u2026"},
        {"no step back needed", u"Wolfgang", 35, u"Wolfg\u2026"},
        {"no step back needed, inside a word", u"Mimi Williams", 40, u"Mimi W\u2026"},
        {"two units over: one character less", u"Wolfgang", 31, u"Wolf\u2026"},
        {"exactly one unit over: kept", u"Wolfgang", 32, u"Wolfg\u2026"},
        {"one unit over at a space: kept", u"Miles Davis", 39, u"Miles D\u2026"},
    };
    const ProportionalAdvance measurer;
    for (const Case& c : cases) {
        const std::u16string result = truncatedToWidth(c.text, c.width, measurer);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_LE(measurer.width(result), c.width + 1) << c.what;
    }
}

TEST(TextBridge, TruncationMeasuresAboutTheLogarithmOfTheLength)
{
    FixedAdvance measurer;
    const std::u16string title(10000, u'x');
    const std::u16string result = truncatedToWidth(title, 100, measurer);
    EXPECT_EQ(result.size(), 100u);
    EXPECT_EQ(result.back(), u'\u2026');
    EXPECT_LE(measurer.calls, 17) << "log2(10000) + 3";
}

}  // namespace TestFile_foundation_strings_TextBridgeTest
