// SPDX-License-Identifier: GPL-3.0-or-later
// Where a track table's own Cut, Remove and Paste leave the keyboard: by the places of the rows
// taken, whatever tracks they hold, and on the first row a paste's selection gives.

#include "ui/tracks/TableEditPlace.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace TestFile_ui_TableEditPlaceTest {

using Corvelane::Ui::TableEditPlace;

TEST(TableEditPlace, ARemovalLeavesTheKeyboardOnTheRowThatTookItsPlace)
{
    struct Case {
        const char* name;
        std::vector<int> taken;
        int keyboard;
        int rowsBefore;
        int rowsAfter;
        std::optional<int> placed;
    };
    const Case cases[] = {
        {"its own row: the next one comes up", {0}, 0, 4, 3, 0},
        {"a row in the middle", {2}, 2, 4, 3, 2},
        {"the last row: the one before", {3}, 3, 4, 3, 2},
        {"a block with the keyboard at its end", {1, 2}, 2, 5, 3, 1},
        {"rows above the keyboard's, which stays on its own", {0, 1}, 3, 5, 3, 1},
        {"rows below the keyboard's", {3, 4}, 1, 5, 3, 1},
        {"rows on both sides and its own", {0, 2, 4}, 2, 6, 3, 1},
        {"every row: none to go to", {0, 1}, 0, 2, 0, std::nullopt},
        {"a reload that is not the removal", {1}, 1, 4, 4, std::nullopt},
        {"no row had the keyboard", {1}, -1, 4, 3, std::nullopt},
        {"no row taken", {}, 1, 4, 4, std::nullopt},
    };
    for (const Case& with : cases) {
        SCOPED_TRACE(with.name);
        TableEditPlace place;
        place.removing(with.taken, with.keyboard, with.rowsBefore);
        EXPECT_EQ(place.afterReload(with.rowsAfter), with.placed);
        // Waited for through one reload only.
        EXPECT_EQ(place.afterReload(with.rowsAfter), std::nullopt);
    }
}

TEST(TableEditPlace, APasteTakesTheKeyboardToTheFirstRowItsSelectionGivesOnceTheRowsShow)
{
    // Row 1 of 3 selected, one row pasted after it: the rows shown, then the pasted row selected.
    TableEditPlace place;
    place.pasting({1}, 3);
    EXPECT_EQ(place.afterReload(4), std::nullopt);
    // The reload keeps the selection it was asked with: nothing yet.
    EXPECT_EQ(place.afterSelection({1}, 4), std::nullopt);
    EXPECT_EQ(place.afterSelection({}, 4), std::nullopt);
    EXPECT_EQ(place.afterSelection({2}, 4), 2);
    EXPECT_EQ(place.afterSelection({3}, 4), std::nullopt);

    // The pasted rows selected before the reload shows them: the keyboard goes there with it.
    place.pasting({1}, 3);
    EXPECT_EQ(place.afterSelection({2, 3}, 3), std::nullopt);
    EXPECT_EQ(place.afterReload(5), 2);
    EXPECT_EQ(place.afterReload(5), std::nullopt);

    // The keyboard moved of its own in between: the edit's rows leave it there.
    place.pasting({}, 3);
    place.forget();
    EXPECT_EQ(place.afterSelection({3}, 4), std::nullopt);
    place.removing({1}, 1, 3);
    place.forget();
    EXPECT_EQ(place.afterReload(2), std::nullopt);
}

}  // namespace TestFile_ui_TableEditPlaceTest
