// SPDX-License-Identifier: GPL-3.0-or-later
// A table read the way a screen reader reads it: only the columns it shows, in the order it
// shows them. A track table's model holds some thirty columns of which a few show; the reader's
// column count, its headers, the cells of each row and a cell's column index are those of the
// shown columns alone, as they follow the user hiding, showing and moving columns.

#include "ui/kit/AccessibleViews.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <string>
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

// What a reader reads back after the table changed under it: columns hidden, shown and moved,
// rows inserted and removed, whole columns selected. The children, their indexes and the
// selected columns are those of the table as it is now.
TEST(AccessibleTable, EachAnswerAfterAChangeIsTheTableAsItIsNow)
{
    struct Case {
        const char* behaviour;
        std::vector<int> shownBefore;
        std::function<void(Table&)> change;
        std::vector<int> shownAfter;
        int rowsAfter;
    };
    const auto selectColumns = [](Table& table, const std::vector<int>& columns) {
        for (const int column : columns)
            table.view.selectionModel()->select(table.model.index(0, column),
                                                QItemSelectionModel::Select | QItemSelectionModel::Columns);
    };
    const Case cases[] = {
        {"a shown column hidden", {3, 1, 7}, [](Table& t) { t.view.setColumnHidden(1, true); }, {3, 7}, kRows},
        {"a hidden column shown, where it stood", {3, 7}, [](Table& t) { t.view.setColumnHidden(5, false); }, {3, 7, 5}, kRows},
        {"a column moved to the front", {3, 1, 7},
         [](Table& t) { t.view.horizontalHeader()->moveSection(t.view.horizontalHeader()->visualIndex(7), 0); },
         {7, 3, 1}, kRows},
        {"a row inserted", {3, 1}, [](Table& t) { t.model.insertRow(0); }, {3, 1}, kRows + 1},
        {"a row removed", {3, 1}, [](Table& t) { t.model.removeRow(0); }, {3, 1}, kRows - 1},
        {"a column removed before the shown ones", {3, 1},
         [](Table& t) { t.model.removeColumn(0); }, {2, 0}, kRows},
    };
    for (const Case& c : cases) {
        Table table;
        table.view.setSelectionBehavior(QAbstractItemView::SelectColumns);
        table.view.setSelectionMode(QAbstractItemView::MultiSelection);
        table.show(c.shownBefore);
        QAccessibleInterface* read = table.read();
        ASSERT_NE(read, nullptr) << c.behaviour;
        // The reader has read every child before the change.
        (void)childNames(read);
        c.change(table);
        const int shown = int(c.shownAfter.size());
        ASSERT_EQ(read->tableInterface()->columnCount(), shown) << c.behaviour;
        EXPECT_EQ(read->tableInterface()->rowCount(), c.rowsAfter) << c.behaviour;
        ASSERT_EQ(read->childCount(), (c.rowsAfter + 1) * shown) << c.behaviour;
        for (int place = 0; place < shown; ++place)
            EXPECT_EQ(read->child(place)->text(QAccessible::Name),
                      table.model.headerData(c.shownAfter[std::size_t(place)], Qt::Horizontal).toString())
                << c.behaviour;
        for (int row = 0; row < c.rowsAfter; ++row)
            for (int place = 0; place < shown; ++place) {
                QAccessibleInterface* cell = read->child((row + 1) * shown + place);
                ASSERT_NE(cell, nullptr) << c.behaviour;
                EXPECT_EQ(cell->text(QAccessible::Name),
                          table.model.index(row, c.shownAfter[std::size_t(place)]).data().toString())
                    << c.behaviour;
            }
        for (int index = 0; index < read->childCount(); ++index)
            EXPECT_EQ(read->indexOfChild(read->child(index)), index) << c.behaviour;
        // The first and last shown columns selected, and a hidden one besides: the reader's
        // selected columns are the two shown ones, by their places.
        int hidden = 0;
        while (!table.view.isColumnHidden(hidden)) ++hidden;
        selectColumns(table, {c.shownAfter.front(), c.shownAfter.back(), hidden});
        QAccessibleTableInterface* cells = read->tableInterface();
        const QList<int> selected = shown == 1 ? QList<int>{0} : QList<int>{0, shown - 1};
        QList<int> told = cells->selectedColumns();
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, selected) << c.behaviour;
        for (int place = -1; place <= shown; ++place)
            EXPECT_EQ(cells->isColumnSelected(place), selected.contains(place)) << c.behaviour << ", place " << place;
        // A selected column then hidden is no longer one of the reader's.
        table.view.setColumnHidden(c.shownAfter.front(), true);
        EXPECT_EQ(cells->columnCount(), shown - 1) << c.behaviour;
        for (int place = -1; place <= shown; ++place)
            EXPECT_EQ(cells->isColumnSelected(place), shown > 1 && place == shown - 2) << c.behaviour << ", place " << place;
    }
}

namespace {

// Rows of three columns, "<title> <row>.<column>", refilled wholesale as a track table is: a
// reset of the model.
class RefilledRows final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return QStringLiteral("%1 %2.%3").arg(m_title).arg(index.row()).arg(index.column());
    }
    void refill(int rows, const QString& title)
    {
        beginResetModel();
        m_rows = rows;
        m_title = title;
        endResetModel();
    }

private:
    int m_rows = 0;
    QString m_title;
};

}  // namespace

// A reader holds cells it read a moment before: the one it clicks, the one under its focus. A
// refill of the table while it holds them (a page's tracks read again after the library's
// sync, renamed, fewer, none, more), with a reader listening (the toolkit then tells the table
// of the reset) or not, leaves each cell of a place that remains the same object to the reader,
// answering for the cell now there, its place on the screen and its toggle selecting that row;
// only the cells of places past the new end go.
TEST(AccessibleTable, AReadersCellsOfThePlacesThatRemainOutliveEveryRefill)
{
    struct Case {
        const char* refill;
        int rowsAfter;
        const char* titleAfter;
    };
    const Case cases[] = {
        {"the same rows", 3, "song"}, {"the rows renamed", 3, "track"}, {"one row taken away", 2, "song"},
        {"every row taken away", 0, "song"}, {"rows added", 5, "song"},
    };
    for (const bool told : {false, true})
        for (const Case& c : cases) {
            const std::string where = std::string(c.refill) + (told ? ", the table told" : ", the table not told");
            Testing::ensureOffscreenApplication();
            Ui::installAccessibleInterfaces();
            RefilledRows model;
            model.refill(3, QStringLiteral("song"));
            QTableView view;
            view.setModel(&model);
            view.verticalHeader()->hide();
            view.setSelectionBehavior(QAbstractItemView::SelectRows);
            view.setSelectionMode(QAbstractItemView::SingleSelection);
            view.resize(600, 300);
            view.show();
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&view);
            ASSERT_NE(read, nullptr) << where;
            std::vector<QAccessible::Id> held;
            for (int row = 0; row < 3; ++row) {
                QAccessibleInterface* cell = read->tableInterface()->cellAt(row, 1);
                ASSERT_NE(cell, nullptr) << where;
                held.push_back(QAccessible::uniqueId(cell));
            }
            model.refill(c.rowsAfter, QString::fromLatin1(c.titleAfter));
            if (told) {
                QAccessibleTableModelChangeEvent reset(&view, QAccessibleTableModelChangeEvent::ModelReset);
                read->tableInterface()->modelChange(&reset);
            }
            for (int row = 0; row < 3; ++row) {
                QAccessibleInterface* cell = QAccessible::accessibleInterface(held[std::size_t(row)]);
                if (row >= c.rowsAfter) {
                    EXPECT_TRUE(!cell || !cell->isValid()) << where << ", row " << row;
                    continue;
                }
                ASSERT_NE(cell, nullptr) << where << ", row " << row;
                EXPECT_TRUE(cell->isValid()) << where << ", row " << row;
                EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("%1 %2.1").arg(c.titleAfter).arg(row))
                    << where << ", row " << row;
                EXPECT_EQ(cell->rect(), QRect(view.viewport()->mapToGlobal(view.visualRect(model.index(row, 1)).topLeft()),
                                              view.visualRect(model.index(row, 1)).size()))
                    << where << ", row " << row;
                ASSERT_NE(cell->actionInterface(), nullptr) << where << ", row " << row;
                cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                EXPECT_TRUE(view.selectionModel()->isRowSelected(row, {})) << where << ", row " << row;
                // Asked last: the table may drop a cell it no longer answers for.
                EXPECT_EQ(read->tableInterface()->cellAt(row, 1), cell) << where << ", row " << row;
            }
        }
}

}  // namespace TestFile_ui_AccessibleTableTest
