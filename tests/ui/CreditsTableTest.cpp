// SPDX-License-Identifier: GPL-3.0-or-later
// The album credits table under Qt's offscreen platform: the rows of each credit, the role on
// its first row only, the separator drawn (sampled in a grab) only where the next row starts
// another credit, a person without a link in light grey and not clickable, a linked one handing
// its link on when clicked, and the table never under 500 wide.
// A picture for people in the build folder.

#include "presenters/theme/Palette.h"
#include "ui/controls/CreditsTable.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/UnderlinedButton.h"
#include "ui/pages/CreditsPopover.h"
#include "ui/kit/Look.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <filesystem>

namespace TestFile_ui_CreditsTableTest {

using namespace Corvelane;
using Streaming::Credit;

Streaming::CreditContributor person(const char* name, bool linked)
{
    return {name, linked ? std::optional(Streaming::CreditLink{1, std::nullopt}) : std::nullopt};
}

TEST(CreditsTable, EachCreditIsABlockOfRowsWithItsRoleOnceAndASeparatorBelowIt)
{
    Testing::ensureOffscreenApplication();
    for (const bool dark : {false, true}) {
        Theme::setDarkModeEnabled(dark);
        Ui::applyLook(dark ? Ui::Appearance::Dark : Ui::Appearance::Light, false);
        Ui::CreditsTable table;
        // A credit without people has no row, so its role never shows.
        table.setCredits({Credit{"Producer", {person("Ann", true)}}, Credit{"Engineer", {}},
                          Credit{"Performer", {person("Bob", true), person("Cy", false)}}});
        table.resize(table.sizeHint());
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        ASSERT_EQ(table.rowCount(), 3);
        EXPECT_EQ(table.item(0, 0)->text(), "Producer");
        EXPECT_EQ(table.item(1, 0)->text(), "Performer");
        EXPECT_EQ(table.item(2, 0), nullptr) << "the role shows on its credit's first row only";
        const auto field = [&table](int row) { return static_cast<Ui::MultipleLinksTextField*>(table.cellWidget(row, 1)); };
        ASSERT_NE(field(2), nullptr);
        EXPECT_EQ(field(2)->displayedText(), "Cy");
        EXPECT_EQ(table.item(2, 1)->data(Qt::AccessibleTextRole).toString(), "Cy");
        EXPECT_EQ(table.item(2, 1)->foreground().color(), QColor(Qt::lightGray)) << "no link";
        EXPECT_FALSE(field(2)->linksEnabled()) << "no link: nothing to click";
        EXPECT_NE(table.item(1, 1)->foreground().color(), QColor(Qt::lightGray));
        EXPECT_TRUE(field(1)->linksEnabled());
        // A click on a linked name hands its link on; one on an unlinked name nothing.
        std::vector<std::string> clicked;
        table.linkClicked = [&clicked](const Data::LinkItem& link) { clicked.push_back(link.name); };
        for (int row : {1, 2}) QTest::mouseClick(field(row), Qt::LeftButton, {}, QPoint(4, field(row)->height() / 2));
        EXPECT_EQ(clicked, std::vector<std::string>{"Bob"});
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

TEST(CreditsPopover, SizedToItsTableItFloatsUnderItsButtonAndALinkClickHandsItOnAndClosesIt)
{
    Testing::ensureOffscreenApplication();
    QWidget window;
    window.resize(900, 700);
    auto* button = new Ui::UnderlinedButton(&window);
    button->setText("Credits");
    button->setGeometry(40, 30, 80, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    button->setEnabled(false);
    EXPECT_NE(button->cursor().shape(), Qt::PointingHandCursor) << "no hand over a disabled button";
    button->setEnabled(true);

    Ui::CreditsPopover popover(button);
    popover.setCredits({Credit{"Composer", {person("Ann", true), person("Bo", false)}}});
    popover.resizeView();
    // A narrow table: 500 wide all the same, the margins around it.
    EXPECT_EQ(popover.width(), 500 + 24);
    std::vector<std::string> opened;
    popover.linkClicked = [&opened](const Data::LinkItem& link) { opened.push_back(link.name); };
    popover.showRelativeTo(button, Qt::BottomEdge);
    ASSERT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.geometry().top(), 50) << "under the button";
    EXPECT_EQ(popover.parentWidget(), &window) << "over the button's window";
    auto* linked = popover.table().cellWidget(0, 1);
    QTest::mouseClick(linked, Qt::LeftButton, {}, QPoint(4, linked->height() / 2));
    EXPECT_EQ(opened, std::vector<std::string>{"Ann"});
    EXPECT_FALSE(popover.isVisible()) << "the click closed it";
    // Shown again, a press elsewhere in the window puts it away.
    popover.showRelativeTo(button, Qt::BottomEdge);
    ASSERT_TRUE(popover.isVisible());
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(880, 680));
    EXPECT_FALSE(popover.isVisible());
}

}  // namespace TestFile_ui_CreditsTableTest
