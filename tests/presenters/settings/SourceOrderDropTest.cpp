// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the sidebar's sources after a drop in the settings' order table, and the drag's
// data read back or refused.

#include "presenters/settings/SourceOrderDrop.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_settings_SourceOrderDropTest {

using namespace Corvelane::Settings;

// The drop number names a gap in the old list: 0 is above the first row and 7, the list's size, is
// after the last. Dragged rows above the gap leave first, so they are taken off it: rows 1 and 3
// dropped at 5 land from 5 - 2 = 3, at rows 3 and 4.
TEST(SourceOrderDrop, DraggedRowsLandAboveTheDropRowKeepingTheirOrder)
{
    const std::vector<std::string> order{"playQueue", "history", "myMusic", "radios", "podcasts", "streaming", "localLibrary"};
    struct Case {
        const char* name;
        std::vector<int> dragged;
        int drop;
        std::vector<std::string> after;
        // Where the dragged rows stand after it: the rows the table selects.
        std::vector<int> landed;
    };
    // Rows are sorted, doubles dropped and rows outside the list ignored before the shift is
    // counted: {9, 0} dropped at 2 counts row 0 alone, so it lands at 2 - 1 = 1.
    const Case cases[] = {
        {"rows 1 and 3 dropped at row 5", {1, 3}, 5,
         {"playQueue", "myMusic", "podcasts", "history", "radios", "streaming", "localLibrary"}, {3, 4}},
        {"the last row dropped first", {6}, 0,
         {"localLibrary", "playQueue", "history", "myMusic", "radios", "podcasts", "streaming"}, {0}},
        {"the first row dropped after the last", {0}, 7,
         {"history", "myMusic", "radios", "podcasts", "streaming", "localLibrary", "playQueue"}, {6}},
        {"a drop on the empty area is the end", {0}, -1,
         {"history", "myMusic", "radios", "podcasts", "streaming", "localLibrary", "playQueue"}, {6}},
        {"a row dropped on itself", {2}, 2, order, {2}},
        {"a row dropped just below itself", {2}, 3, order, {2}},
        {"rows given out of order and twice", {3, 1, 3}, 5,
         {"playQueue", "myMusic", "podcasts", "history", "radios", "streaming", "localLibrary"}, {3, 4}},
        {"a row past the list is left out", {9, 0}, 2,
         {"history", "playQueue", "myMusic", "radios", "podcasts", "streaming", "localLibrary"}, {1}},
    };
    for (const auto& c : cases) {
        const auto after = reorderedSources(order, c.dragged, c.drop);
        // The next check dereferences the result, so a missing one has to end the test here.
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(*after, c.after) << c.name;
        EXPECT_EQ(landedSourceRows(order.size(), c.dragged, c.drop), c.landed) << c.name;
    }
    // No valid row gives no order at all, unlike a row dropped on itself, which gives the old
    // order back.
    EXPECT_FALSE(reorderedSources(order, {7, 12}, 0)) << "no dragged row inside the list";
    EXPECT_TRUE(landedSourceRows(order.size(), {7, 12}, 0).empty()) << "no dragged row inside the list";
}

TEST(SourceOrderDrop, TheDragDataReadsBackAndAnythingElseIsNoOrderDrag)
{
    EXPECT_EQ(sourceOrderDragData({1, 3}), "[1,3]");
    EXPECT_EQ(sourceOrderDraggedRows(sourceOrderDragData({1, 3})), (std::vector<int>{1, 3}));
    // One bad element refuses the whole text, and so does an empty array. 2147483648 is one more
    // than a 32-bit int holds.
    for (const char* refused : {"", "[]", "{}", "[1,\"2\"]", "[-1]", "[1.5]", "[1", "3", "null", "[2147483648]"})
        EXPECT_FALSE(sourceOrderDraggedRows(refused)) << refused;
}

}  // namespace TestFile_presenters_settings_SourceOrderDropTest
