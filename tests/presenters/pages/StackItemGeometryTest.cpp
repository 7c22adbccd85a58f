// SPDX-License-Identifier: GPL-3.0-or-later
// The heights of a stacked section collapsed and expanded, and its see-all button's title.

#include "presenters/pages/StackItemGeometry.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_StackItemGeometryTest {

using namespace Corvelane::Controller;

// One geometry object goes through made, expanded and collapsed in turn, so each check also
// depends on the earlier steps having left it in the right state.
TEST(StackItemGeometry, HeightsCollapsedAndExpandedFollowTheCollapsedHeight)
{
    constexpr double kBody = 600;
    constexpr double kHeader = kStackItemHeaderHeight;
    struct Case {
        const char* behaviour;
        double collapsedHeight;
        bool madeExpanded;
        bool noHeader;
        // Item heights: as made, after expanding, after collapsing again.
        double made, expanded, collapsed;
        // One value serves the whole sequence, as expanding and collapsing change the item's
        // height but never move the body.
        double bodyTop;
    };
    // The collapsed height measures the visible body, and a gap of 20 comes on top: 150 + 20 = 170
    // below the header. Expanded, the full 600 replaces the 150. An item made expanded has neither
    // header nor gap above its body, so it is exactly 600 high with the body at 0, and collapsing
    // it brings the header's height and the 170 into the total.
    const Case cases[] = {
        {"made collapsed at 150: 170 below the header, the body's height once expanded", 150, false, false,
         kHeader + 170, kHeader + 20 + kBody, kHeader + 170, kHeader + 20},
        {"a collapsed height of 0 never clips", 0, false, false, kHeader + 20 + kBody, kHeader + 20 + kBody,
         kHeader + 20 + kBody, kHeader + 20},
        {"a negative collapsed height never clips", -1, false, false, kHeader + 20 + kBody, kHeader + 20 + kBody,
         kHeader + 20 + kBody, kHeader + 20},
        {"made expanded, the body fills the item from its top; collapsing clips it", 150, true, false, kBody, kBody,
         kHeader + 170, 0},
        {"without header the header takes no height", 150, false, true, 170, 20 + kBody, 170, 20},
    };
    for (const Case& c : cases) {
        auto geometry = makeStackItemGeometry(c.collapsedHeight, c.madeExpanded, c.noHeader);
        EXPECT_EQ(stackItemFrames(geometry, kBody).itemHeight, c.made) << c.behaviour;
        EXPECT_EQ(stackItemFrames(geometry, kBody).bodyTop, c.bodyTop) << c.behaviour;
        setStackItemExpanded(geometry, true);
        EXPECT_TRUE(stackItemIsExpanded(geometry)) << c.behaviour;
        EXPECT_EQ(stackItemFrames(geometry, kBody).itemHeight, c.expanded) << c.behaviour;
        setStackItemExpanded(geometry, false);
        // With a collapsed height of 0 or less there is nothing to clip to, so the item still
        // counts as expanded after being told to collapse.
        EXPECT_EQ(stackItemIsExpanded(geometry), !(c.collapsedHeight > 0)) << c.behaviour;
        EXPECT_EQ(stackItemFrames(geometry, kBody).itemHeight, c.collapsed) << c.behaviour;
        // The body's place under the header is the one it was made with.
        EXPECT_EQ(stackItemFrames(geometry, kBody).bodyTop, c.bodyTop) << c.behaviour;
    }
}

// Setting a new height has to take effect at once on a collapsed item but merely be remembered by
// an expanded one, whose state must not flip.
TEST(StackItemGeometry, ANewCollapsedHeightClipsACollapsedItemThereAndLeavesAnExpandedOne)
{
    auto collapsed = makeStackItemGeometry(270, false, false);
    setStackItemCollapsedHeight(collapsed, 620);
    // The body of 1200 is taller than both limits, so the result shows which one applies: 620
    // after the change, not the 270 it was made with.
    EXPECT_EQ(stackItemFrames(collapsed, 1200).itemHeight, kStackItemHeaderHeight + kStackItemBodyGap + 620);
    auto expanded = makeStackItemGeometry(270, false, false);
    setStackItemExpanded(expanded, true);
    setStackItemCollapsedHeight(expanded, 620);
    EXPECT_TRUE(stackItemIsExpanded(expanded));
    // The expanded item keeps the full 1200 although a limit of 620 has just been set.
    EXPECT_EQ(stackItemFrames(expanded, 1200).itemHeight, kStackItemHeaderHeight + kStackItemBodyGap + 1200);
    // Collapsed again, it clips at the new height.
    setStackItemExpanded(expanded, false);
    EXPECT_EQ(stackItemFrames(expanded, 1200).itemHeight, kStackItemHeaderHeight + kStackItemBodyGap + 620);
}

// The title flag and the two font flags are independent inputs. The larger sizes are fixed values
// and not one common factor: 11 becomes 15 while 10 becomes 13.5.
TEST(StackItemGeometry, TheButtonTitleAndTheFontSizes)
{
    EXPECT_EQ(stackItemSeeAllTitle(false), "See All");
    EXPECT_EQ(stackItemSeeAllTitle(true), "Go back");
    EXPECT_EQ(stackItemButtonFontSize(false), 11);
    EXPECT_EQ(stackItemButtonFontSize(true), 15);
    EXPECT_EQ(stackItemTitleFontSize(false), 10);
    EXPECT_EQ(stackItemTitleFontSize(true), 13.5);
}

}  // namespace TestFile_presenters_pages_StackItemGeometryTest
