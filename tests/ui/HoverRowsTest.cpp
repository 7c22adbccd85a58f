// SPDX-License-Identifier: GPL-3.0-or-later
// The hover rows of a reorderable list under Qt's offscreen platform: the row under the pointer
// shows its grip, a list that cannot be reordered shows none, and the tracking update finds the
// row again when rows are made or scrolled under a resting pointer.

#include "ui/controls/HoverRows.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/Look.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QHeaderView>
#include <QTest>

#include <cstdlib>

namespace TestFile_ui_HoverRowsTest {

using namespace Corvelane;

namespace {

void ensureApplication()
{
    Testing::ensureOffscreenApplication();
}

struct List {
    QStandardItemModel model;
    QTableView view;
    Ui::HoverRows* rows = nullptr;

    explicit List(int count)
    {
        model.setColumnCount(2);
        for (int row = 0; row < count; ++row) append(row);
        view.setModel(&model);
        view.verticalHeader()->setDefaultSectionSize(20);
        view.verticalHeader()->hide();
        view.horizontalHeader()->hide();
        view.resize(200, 105);
        rows = new Ui::HoverRows(&view);
        // The pointer starts away from the list.
        view.move(100, 100);
        QCursor::setPos(10, 10);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void append(int row)
    {
        model.appendRow({new QStandardItem(QString::number(row + 1)), new QStandardItem(QStringLiteral("Title"))});
    }
    // The centre of the row's first cell, in the viewport.
    QPoint centreOf(int row) const { return view.visualRect(model.index(row, 0)).center(); }
    void moveTo(const QPoint& point)
    {
        QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
};

}  // namespace

TEST(HoverRows, TheRowUnderThePointerShowsItsGripUntilThePointerLeaves)
{
    ensureApplication();
    List list(4);
    EXPECT_EQ(list.rows->hoveredRow(), -1);
    struct Case {
        const char* behaviour;
        int row;
    };
    for (const Case& step : {Case{"onto the second row", 1}, Case{"down to the fourth", 3}, Case{"back to the first", 0}}) {
        list.moveTo(list.centreOf(step.row));
        EXPECT_EQ(list.rows->hoveredRow(), step.row) << step.behaviour;
    }
    // Below the last row the pointer rests on no row.
    list.moveTo(QPoint(10, list.view.visualRect(list.model.index(3, 0)).bottom() + 5));
    EXPECT_EQ(list.rows->hoveredRow(), -1) << list.view.visualRect(list.model.index(3, 0)).bottom();
    list.moveTo(list.centreOf(2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list.view.viewport(), &leave);
    EXPECT_EQ(list.rows->hoveredRow(), -1);
}

// With framed numbers, each row's number stands in a small framed square; under the pointer the
// square gives way to the three lines of the moving handle, as wide as two thirds of the square.
TEST(HoverRows, FramedNumbersTurnIntoTheMovingHandleUnderThePointer)
{
    ensureApplication();
    // The list keeps the toolkit's white ground: the light theme's line colour shows on it.
    const bool dark = Theme::darkModeEnabled();
    Ui::applyLook(Ui::Appearance::Light, false);
    List list(3);
    // A fourth row without a number, as the sort editor's add row.
    list.model.appendRow({new QStandardItem(QString()), new QStandardItem(QStringLiteral("Add"))});
    list.view.setColumnWidth(0, 40);
    list.rows->setFramedNumbers(true);
    list.moveTo(list.centreOf(1));
    ASSERT_EQ(list.rows->hoveredRow(), 1);
    const QImage image = list.view.viewport()->grab().toImage();
    // The square of an 18-point cell (the row less a point above and below), centred in the cell;
    // the cell's own background is read left of it.
    const auto inkAt = [&](int row, int dx, int dy) {
        const QPoint centre = list.view.visualRect(list.model.index(row, 0)).center();
        return image.pixelColor(centre.x() + dx, centre.y() + dy) != image.pixelColor(2, centre.y() + dy);
    };
    struct Case {
        const char* behaviour;
        int row;
        bool frame;  // the square's left edge shows
        bool lines;  // the handle's middle line shows left of the number's place
    };
    for (const auto& c : {Case{"a resting row shows its framed number", 0, true, false},
                          Case{"the row under the pointer shows the handle", 1, false, true},
                          Case{"the other resting row too", 2, true, false},
                          Case{"a row without a number has no square", 3, false, false}}) {
        // The square is 18 wide about the cell's centre; the handle's lines run 6 either side of it.
        EXPECT_EQ(inkAt(c.row, -8, 3), c.frame) << c.behaviour;
        EXPECT_EQ(inkAt(c.row, -5, 0), c.lines) << c.behaviour;
    }
    Ui::applyLook(dark ? Ui::Appearance::Dark : Ui::Appearance::Light, false);
}

// A framed number follows its cell's text when the cell changes in place, with no row made,
// moved or removed: the square shows the new number, or goes with a number taken away.
TEST(HoverRows, AFramedNumberFollowsItsCellsTextWhenTheCellChangesInPlace)
{
    ensureApplication();
    List list(3);
    list.model.appendRow({new QStandardItem(QString()), new QStandardItem(QStringLiteral("Add"))});
    list.view.setColumnWidth(0, 40);
    list.rows->setFramedNumbers(true);
    ASSERT_EQ(list.rows->hoveredRow(), -1);
    // No cell framed as the current one.
    list.view.selectionModel()->clearCurrentIndex();
    const auto cellShown = [&](int row) {
        return list.view.viewport()->grab().toImage().copy(list.view.visualRect(list.model.index(row, 0)));
    };
    struct Case {
        const char* behaviour;
        QString text;
        int looksLike;  // the row whose first cell shows the same
    };
    for (const Case& c : {Case{"renumbered as the third row", QStringLiteral("3"), 2},
                          Case{"its number taken away, as the add row", QString(), 3}}) {
        list.model.item(1, 0)->setText(c.text);
        // A square taken away goes once the event loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(cellShown(1) == cellShown(c.looksLike)) << c.behaviour;
    }
}

TEST(HoverRows, AListThatCannotBeReorderedShowsNoGripButKeepsTracking)
{
    ensureApplication();
    List list(3);
    list.rows->setReorderable(false);
    list.moveTo(list.centreOf(1));
    EXPECT_EQ(list.rows->hoveredRow(), -1);
    EXPECT_EQ(list.rows->rowUnderPointer(), 1);
    // Switched on again under a resting pointer, the row shows the grip at once.
    list.rows->setReorderable(true);
    EXPECT_EQ(list.rows->hoveredRow(), 1);
}

TEST(HoverRows, RowsMadeOrScrolledUnderARestingPointerAreFoundAtTheNextTrackingUpdate)
{
    ensureApplication();
    List list(0);
    const QPoint resting(20, 30);  // the second row's place
    QCursor::setPos(list.view.viewport()->mapToGlobal(resting));
    ASSERT_EQ(list.view.viewport()->mapFromGlobal(QCursor::pos()), resting) << "the platform cannot place the pointer";
    list.rows->updateTracking();
    EXPECT_EQ(list.rows->hoveredRow(), -1);

    // Rows made under the pointer: the update waits for the view to lay them out.
    for (int row = 0; row < 12; ++row) list.append(row);
    EXPECT_EQ(list.rows->hoveredRow(), -1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.rows->hoveredRow(), 1);

    // Scrolled by three rows, the pointer rests on the fifth.
    list.view.verticalScrollBar()->setValue(3);
    EXPECT_EQ(list.rows->hoveredRow(), 4);

    // Rows removed from under the pointer: none is left there.
    list.model.removeRows(0, list.model.rowCount());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.rows->hoveredRow(), -1);
}

// A list closed and destroyed (its window at quit) while the row under the resting pointer
// shows its grip: the pointer leaves it and the window's deactivation reaches it while the view
// is half gone, and nothing may be asked of the view's rows then.
TEST(HoverRows, AListDestroyedUnderTheRestingPointerAsksNothingOfItsRows)
{
    ensureApplication();
    QStandardItemModel model(4, 2);
    auto* view = new QTableView;
    view->setModel(&model);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->resize(200, 105);
    view->move(100, 100);
    auto* rows = new Ui::HoverRows(view);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->activateWindow();
    const QPoint centre = view->visualRect(model.index(1, 0)).center();
    QCursor::setPos(view->viewport()->mapToGlobal(centre));
    ASSERT_EQ(view->viewport()->mapFromGlobal(QCursor::pos()), centre) << "the platform cannot place the pointer";
    rows->updateTracking();
    ASSERT_EQ(rows->hoveredRow(), 1);
    delete view;
    EXPECT_EQ(model.rowCount(), 4);
}

}  // namespace TestFile_ui_HoverRowsTest
