// SPDX-License-Identifier: GPL-3.0-or-later
// The album credits table under Qt's offscreen platform: the rows of each credit, the role on
// its first row only, the separator drawn (sampled in a grab) only where the next row starts
// another credit, a person without a link in light grey, and the table never under 500 wide.
// A picture for people in the build folder.

#include "presenters/theme/Palette.h"
#include "ui/controls/CreditsTable.h"
#include "ui/kit/Look.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <filesystem>

namespace TestFile_ui_CreditsTableTest {

using namespace Corvelane;
using Ui::Credit;

TEST(CreditsTable, EachCreditIsABlockOfRowsWithItsRoleOnceAndASeparatorBelowIt)
{
    Testing::ensureOffscreenApplication();
    for (const bool dark : {false, true}) {
        Theme::setDarkModeEnabled(dark);
        Ui::applyLook(dark ? Ui::Appearance::Dark : Ui::Appearance::Light, false);
        Ui::CreditsTable table;
        // A credit without people has no row, so its role never shows.
        table.setCredits({Credit{"Producer", {{"Ann", true}}}, Credit{"Engineer", {}},
                          Credit{"Performer", {{"Bob", true}, {"Cy", false}}}});
        table.resize(table.sizeHint());
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        ASSERT_EQ(table.rowCount(), 3);
        EXPECT_EQ(table.item(0, 0)->text(), "Producer");
        EXPECT_EQ(table.item(1, 0)->text(), "Performer");
        EXPECT_EQ(table.item(2, 0), nullptr) << "the role shows on its credit's first row only";
        EXPECT_EQ(table.item(2, 1)->text(), "Cy");
        EXPECT_EQ(table.item(2, 1)->foreground().color(), QColor(Qt::lightGray)) << "no link";
        EXPECT_NE(table.item(1, 1)->foreground().color(), QColor(Qt::lightGray));
        EXPECT_GE(table.width(), 500);

        // Under the first row only: the second is followed by a row of its own credit, the
        // third is the last.
        const QImage grab = table.viewport()->grab().toImage();
        const int x = table.viewport()->width() / 2;
        for (int row = 0; row < 3; ++row) {
            const int y = table.rowViewportPosition(row) + table.rowHeight(row) - 1;
            const bool expected = row == 0;
            EXPECT_EQ(table.drawsSeparator(row), expected) << row;
            EXPECT_EQ(grab.pixelColor(x, y).rgb() == Ui::CreditsTable::separatorColour().rgb(), expected)
                << "row " << row << (dark ? " dark" : " light");
        }
        const auto folder = std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        table.grab().save(QString::fromStdString((folder / (dark ? "credits-dark.png" : "credits-light.png")).string()));
    }
    Theme::setDarkModeEnabled(true);
    Ui::applyLook(Ui::Appearance::Dark, false);
}

}  // namespace TestFile_ui_CreditsTableTest
