// SPDX-License-Identifier: GPL-3.0-or-later
// A table read the way a screen reader reads it: only the columns it shows, in the order it
// shows them. A track table's model holds some thirty columns of which a few show; the reader's
// column count, its headers, the cells of each row and a cell's column index are those of the
// shown columns alone, as they follow the user hiding, showing and moving columns.

#include "ui/kit/AccessibleViews.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <vector>

namespace TestFile_ui_AccessibleTableTest {

using namespace Corvelane;

namespace {

constexpr int kRows = 3;
constexpr int kColumns = 33;

// A table of 33 columns titled "C0" onwards, its cells "r<row>c<column>", its row header hidden as
// the program's tables hide it.
struct Table {
    // The application comes before the view.
    bool started = (Testing::ensureOffscreenApplication(), true);
    QStandardItemModel model{kRows, kColumns};
    QTableView view;

    Table()
    {
        Ui::installAccessibleInterfaces();
        for (int column = 0; column < kColumns; ++column) {
            model.setHorizontalHeaderItem(column, new QStandardItem(QStringLiteral("C%1").arg(column)));
            for (int row = 0; row < kRows; ++row)
                model.setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        }
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(900, 300);
        view.show();
    }
    QAccessibleInterface* read() { return QAccessible::queryAccessibleInterface(&view); }
    // Only `shown` show, in that order.
    void show(const std::vector<int>& shown)
    {
        for (int column = 0; column < kColumns; ++column) view.setColumnHidden(column, true);
        for (std::size_t place = 0; place < shown.size(); ++place) {
            view.setColumnHidden(shown[place], false);
            view.horizontalHeader()->moveSection(view.horizontalHeader()->visualIndex(shown[place]), int(place));
        }
    }
};

QStringList childNames(QAccessibleInterface* read)
{
    QStringList names;
    for (int index = 0; index < read->childCount(); ++index) names << read->child(index)->text(QAccessible::Name);
    return names;
}

}  // namespace

TEST(AccessibleTable, AReaderGetsTheShownColumnsAloneInTheirShownOrder)
{
    struct Case {
        const char* behaviour;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"nine of 33 columns, as a track table shows them", {0, 2, 3, 5, 8, 13, 21, 30, 32}},
        {"the columns moved, the last first", {32, 0, 5, 2}},
        {"one column", {7}},
    };
    for (const Case& c : cases) {
        Table table;
        table.show(c.shown);
        QAccessibleInterface* read = table.read();
        ASSERT_NE(read, nullptr) << c.behaviour;
        QAccessibleTableInterface* cells = read->tableInterface();
        ASSERT_NE(cells, nullptr) << c.behaviour;
        EXPECT_EQ(cells->columnCount(), int(c.shown.size())) << c.behaviour;
        EXPECT_EQ(cells->rowCount(), kRows) << c.behaviour;
        QStringList headers;
        QStringList secondRow;
        QStringList walked;
        for (std::size_t place = 0; place < c.shown.size(); ++place) {
            headers << QStringLiteral("C%1").arg(c.shown[place]);
            secondRow << QStringLiteral("r1c%1").arg(c.shown[place]);
            EXPECT_EQ(cells->columnDescription(int(place)), headers.last()) << c.behaviour;
            QAccessibleInterface* cell = cells->cellAt(1, int(place));
            ASSERT_NE(cell, nullptr) << c.behaviour;
            EXPECT_EQ(cell->text(QAccessible::Name), secondRow.last()) << c.behaviour;
            QAccessibleTableCellInterface* at = cell->tableCellInterface();
            ASSERT_NE(at, nullptr) << c.behaviour;
            EXPECT_EQ(at->columnIndex(), int(place)) << c.behaviour;
            EXPECT_EQ(at->rowIndex(), 1) << c.behaviour;
            const auto header = at->columnHeaderCells();
            ASSERT_EQ(header.size(), 1) << c.behaviour;
            EXPECT_EQ(header.front()->text(QAccessible::Name), headers.last()) << c.behaviour;
        }
        EXPECT_EQ(cells->cellAt(1, int(c.shown.size())), nullptr) << c.behaviour << ": a cell past the shown columns";
        // A reader walking the children meets the headers' row, then each row of shown cells.
        for (int row = -1; row < kRows; ++row)
            for (const int column : c.shown)
                walked << (row < 0 ? QStringLiteral("C%1").arg(column) : QStringLiteral("r%1c%2").arg(row).arg(column));
        EXPECT_EQ(childNames(read), walked) << c.behaviour;
        for (int index = 0; index < read->childCount(); ++index)
            EXPECT_EQ(read->indexOfChild(read->child(index)), index) << c.behaviour;
    }
}

TEST(AccessibleTable, TheCurrentCellIsTheFocusedChildWhileTheTableHasTheKeyboard)
{
    Table table;
    table.show({4, 1, 9});
    table.view.setCurrentIndex(table.model.index(2, 1));
    QApplication::setActiveWindow(&table.view);
    table.view.setFocus();
    QAccessibleInterface* read = table.read();
    QAccessibleInterface* focused = read->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("r2c1"));
    EXPECT_EQ(focused->tableCellInterface()->columnIndex(), 1);
    EXPECT_TRUE(focused->state().focused);
    // Showing another column before it moves its place, and the reader's with it.
    table.view.setColumnHidden(0, false);
    table.view.horizontalHeader()->moveSection(table.view.horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(read->tableInterface()->columnCount(), 4);
    EXPECT_EQ(read->focusChild()->tableCellInterface()->columnIndex(), 2);
    EXPECT_EQ(read->tableInterface()->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("r2c0"));
}

}  // namespace TestFile_ui_AccessibleTableTest
