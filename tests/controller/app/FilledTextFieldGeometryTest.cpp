// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/FilledTextFieldGeometry.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_FilledTextFieldGeometryTest {

using namespace Corvelane::Controller;

namespace {

// A monospaced font: 7 points per character, 14 high; truncation keeps as many whole
// characters as fit, the last of them "…".
FieldSize measureMono(const std::string& text)
{
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so the three bytes
    // of "…" measure as one character, 7 points.
    std::size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return {7.0 * static_cast<double>(characters), 14};
}

std::string truncateMono(const std::string& text, double maxWidth)
{
    // In the 35-point case the room is 35 - 8 = 27, so three characters fit and "12…" comes back,
    // 21 points wide. The subtraction below is unsigned and substr counts bytes, so this helper
    // needs a width of at least 7 and ASCII text.
    const auto fit = static_cast<std::size_t>(maxWidth / 7);
    return text.substr(0, fit - 1) + "\xE2\x80\xA6";
}

}  // namespace

TEST(FilledTextFieldGeometry, TextIsCentredAndTruncatedOnlyWhenWiderThanTheRoom)
{
    struct Case {
        const char* name;
        FieldRect bounds;
        std::string text;
        bool enabled;
        std::string drawn;
        FieldRect textRect;
    };
    const double descender = -4;
    // Each text rectangle sits at half the free height plus half the descender: 24 high gives (24
    // - 14) / 2 - 2 = 3, and 20 high gives 1. The empty text is expected with height 0, although
    // measureMono returns 14 for it, which puts it at 15 - 2 = 13.
    const std::vector<Case> cases = {
        {"short text centred", {10, 20, 40, 24}, "42", true, "42", {10 + 13, 20 + 3, 14, 14}},
        {"exactly the room (width - 8) is not cut", {0, 0, 36, 20}, "1234", true, "1234", {4, 1, 28, 14}},
        {"one point more is cut and centred", {0, 0, 35, 20}, "1234", true, "12\xE2\x80\xA6", {7, 1, 21, 14}},
        {"no text measures nothing", {0, 0, 30, 30}, "", false, "", {15, 13, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto layout = filledFieldLayout(c.bounds, c.text, c.enabled, descender, measureMono, truncateMono);
        EXPECT_EQ(layout.fill, c.bounds) << c.name;
        EXPECT_EQ(layout.cornerRadius, 4) << c.name;
        EXPECT_EQ(layout.textIsDisabledColour, !c.enabled) << c.name;
        EXPECT_EQ(layout.text, c.drawn) << c.name;
        EXPECT_EQ(layout.textRect, c.textRect) << c.name;
    }
}

TEST(FilledTextFieldGeometry, IntrinsicSizeIsSquareAndBaselineFollowsIt)
{
    // One character: height + 8 wins; a long text: width + 12 wins, still a square.
    EXPECT_EQ(filledFieldIntrinsicSize({7, 17}), (FieldSize{25, 25}));
    EXPECT_EQ(filledFieldIntrinsicSize({120, 17}), (FieldSize{132, 132}));
    EXPECT_DOUBLE_EQ(filledFieldBaselineOffset(25, -4), 17);
}

}  // namespace TestFile_controller_app_FilledTextFieldGeometryTest
