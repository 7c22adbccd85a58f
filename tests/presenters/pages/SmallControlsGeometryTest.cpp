// SPDX-License-Identifier: GPL-3.0-or-later
// The small page controls' geometry: the analysis button's size and layout with and without
// a title and with either font, the album group's disclosure states, and the table button's
// shortened, centred title.

#include "presenters/pages/SmallControlsGeometry.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_SmallControlsGeometryTest {

using namespace Corvelane::Controller;

// Sizing and layout are checked apart: the size grows with the title's width and the font, while
// the layout places the title and logo inside bounds that are already fixed.
TEST(SmallControlsGeometry, TheAnalysisButtonIsTheTitleThenTheLogo)
{
    struct Case {
        const char* behaviour;
        bool largeFont;
        FieldSize size;
    };
    // The width is the title's width less 21.5 plus a logo of 67:14 proportions at the button's
    // height. At height 28 the logo counts for 134, so a title of 100 gives 212.5.
    const std::vector<Case> cases = {
        {"normal font", false, {100 - 21.5 + 28 * 67.0 / 14.0, 28}},
        {"large font", true, {100 - 21.5 + 34 * 67.0 / 14.0, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(signalAuditButtonSize(100, c.largeFont), c.size);
    }
    EXPECT_DOUBLE_EQ(signalAuditButtonSize(100, true).width - signalAuditButtonSize(100, false).width, 6 * 67.0 / 14.0)
        << "the large font's logo is 6 x 67/14 points wider";

    // Without a title the logo starts 22 points from the left edge.
    const FieldRect bounds{0, 10, 200, 28};
    // The logo is 17 high and centred in the bounds: 10 + (28 - 17) / 2 = 15.5.
    const auto bare = signalAuditButtonLayout(bounds, {0, 0}, -3);
    EXPECT_DOUBLE_EQ(bare.logo.x, 22);
    EXPECT_DOUBLE_EQ(bare.logo.y, 15.5);
    EXPECT_DOUBLE_EQ(bare.logo.height, 17);
    EXPECT_DOUBLE_EQ(bare.logo.width, 17 * 67.0 / 14.0);
    EXPECT_DOUBLE_EQ(bare.cornerRadius, 2);
    const auto titled = signalAuditButtonLayout(bounds, {40, 14}, -3);
    // The title keeps 12 points free on both sides, 200 - 24 = 176. Its height of 14 and the -3
    // together give the 11 used for centring, so y is 10 + 1 + 8.5 = 19.5.
    EXPECT_EQ(titled.title, (FieldRect{12, 10 + 1 + (28 - 11) * 0.5, 176, 14}));
    // The title's width pushes the logo right from its untitled place: 22 + 40 = 62.
    EXPECT_DOUBLE_EQ(titled.logo.x, 62);

    EXPECT_EQ(signalAuditTitleColour(true, true), SignalAuditTitleColour::text);
    EXPECT_EQ(signalAuditTitleColour(true, false), SignalAuditTitleColour::control);
    // The disabled colour wins here although the second flag is set, which would give the text
    // colour on an enabled button.
    EXPECT_EQ(signalAuditTitleColour(false, true), SignalAuditTitleColour::controlDisabled);
}

// The disclosure and the history button read the same two inputs but treat highlighting in
// opposite ways. Both are called with identical arguments so that the difference stays visible.
TEST(SmallControlsGeometry, TheDisclosureIsPressedWhileNotHighlightedAndActiveWhileOn)
{
    struct Case {
        bool highlighted;
        int state;
        bool pressed;
        bool active;
    };
    for (const auto& c : std::vector<Case>{{false, 0, true, false}, {true, 1, false, true}, {true, 0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.highlighted << "/" << c.state);
        const auto drawn = albumGroupDisclosure({0, 0, 40, 30}, c.highlighted, c.state);
        // The frame is the bounds inset by 8 on each side: 40 - 16 = 24 wide and 30 - 16 = 14
        // high.
        EXPECT_EQ(drawn.frame, (FieldRect{8, 8, 24, 14}));
        EXPECT_EQ(drawn.pressed, c.pressed);
        EXPECT_EQ(drawn.active, c.active);
        const auto history = transportHistoryDrawing({0, 0, 40, 30}, c.highlighted, c.state);
        EXPECT_EQ(history.pressed, c.highlighted) << "the history button is pressed while highlighted";
        EXPECT_EQ(history.active, c.active);
    }
}

TEST(SmallControlsGeometry, ATableButtonTitleIsShortenedAndCentred)
{
    const auto truncate = [](const std::string& text, double width) {
        const auto fits = static_cast<std::size_t>(width / 10);
        return text.size() <= fits ? text : text.substr(0, fits - 1) + "\xe2\x80\xa6";
    };
    const auto height = [](const std::string&) { return 14.0; };
    const auto wide = tableButtonTitle({5, 20, 60, 30}, "Much too long", false, truncate, height);
    EXPECT_EQ(wide.text, "Much \xe2\x80\xa6");
    // The text rectangle keeps the button's full width and is centred vertically by the measured
    // height: 20 + (30 - 14) / 2 = 28.
    EXPECT_EQ(wide.rect, (FieldRect{5, 28, 60, 14}));
    EXPECT_FALSE(wide.primaryColour);
    EXPECT_DOUBLE_EQ(wide.fallbackFontSize, 12);
    const auto fits = tableButtonTitle({5, 20, 200, 30}, "Short", true, truncate, height);
    EXPECT_EQ(fits.text, "Short");
    EXPECT_TRUE(fits.primaryColour);
    EXPECT_DOUBLE_EQ(kTableButtonCornerRadius, 2.5);
}

}  // namespace TestFile_presenters_pages_SmallControlsGeometryTest
