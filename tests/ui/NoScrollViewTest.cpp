// SPDX-License-Identifier: GPL-3.0-or-later
// Where a wheel over a view that its page may freeze goes: the view's own scrollers or the page
// that encloses it, for each setting of its two flags and each direction of the wheel, over a
// plain scroll area and over a table (the track table's base), drawn offscreen.

#include "ui/controls/ScrollViews.h"
#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_NoScrollViewTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

struct Case {
    const char* behaviour;
    bool noScrolling;
    bool stillAllowHorizontal;
    // Pixels of a touchpad's swipe, negative towards the right and the bottom.
    QPoint pixels;
    bool viewAcross, viewDown, pageDown;
};

const std::vector<Case> kCases = {
    {"free, a wheel down scrolls the view", false, false, {0, -40}, false, true, false},
    {"free, a wheel across scrolls the view", false, false, {-40, 0}, true, false, false},
    {"free, the horizontal flag changes nothing", false, true, {0, -40}, false, true, false},
    {"frozen, a wheel down scrolls the page", true, false, {0, -40}, false, false, true},
    {"frozen without the flag, a wheel across moves nothing of the view", true, false, {-40, 0}, false, false, false},
    {"frozen with the flag, a wheel across scrolls the view", true, true, {-40, 0}, true, false, false},
    {"frozen with the flag, a mostly horizontal swipe scrolls the view", true, true, {-40, -10}, true, false, false},
    {"frozen with the flag, a mostly vertical swipe scrolls the page", true, true, {-10, -40}, false, false, true},
    {"frozen with the flag, an exactly diagonal swipe scrolls the page", true, true, {-20, -20}, false, false, true},
    {"frozen with the flag, a wheel down scrolls the page", true, true, {0, -40}, false, false, true},
};

// The view under test, room to scroll both ways, inside `holder`; its two flags.
struct Inner {
    QAbstractScrollArea* view = nullptr;
    bool* noScrolling = nullptr;
    bool* stillAllowHorizontal = nullptr;
};

Inner plainArea(QWidget* holder)
{
    auto* area = new NoScrollView<>(holder);
    auto* content = new QWidget;
    content->setFixedSize(2000, 1000);
    area->setWidget(content);
    return {area, &area->noScrolling, &area->stillAllowHorizontalScrolling};
}

Inner table(QWidget* holder)
{
    auto* view = new NoScrollView<QTableView>(holder);
    auto* rows = new QStandardItemModel(50, 10, view);
    view->setModel(rows);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int column = 0; column < 10; ++column) view->setColumnWidth(column, 200);
    return {view, &view->noScrolling, &view->stillAllowHorizontalScrolling};
}

}  // namespace

TEST(NoScrollView, AWheelGoesToTheViewOrToItsPageAsItsFlagsSay)
{
    Testing::ensureOffscreenApplication();
    const std::vector<std::pair<std::string, std::function<Inner(QWidget*)>>> kinds = {{"scroll area", plainArea},
                                                                                       {"table", table}};
    for (const auto& [kind, make] : kinds)
        for (const Case& c : kCases) {
            SCOPED_TRACE(kind + ": " + c.behaviour);
            // A page that scrolls down only, the view a band across it.
            QScrollArea page;
            page.resize(300, 200);
            auto* sections = new QWidget;
            sections->setFixedSize(280, 2000);
            const Inner inner = make(sections);
            inner.view->setGeometry(0, 100, 280, 120);
            page.setWidget(sections);
            page.show();
            *inner.noScrolling = c.noScrolling;
            *inner.stillAllowHorizontal = c.stillAllowHorizontal;
            ASSERT_GT(inner.view->horizontalScrollBar()->maximum(), 0);
            ASSERT_GT(inner.view->verticalScrollBar()->maximum(), 0);

            QWheelEvent wheel(QPointF(10, 10), inner.view->viewport()->mapToGlobal(QPointF(10, 10)), c.pixels,
                              c.pixels * 3, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(inner.view->viewport(), &wheel);
            EXPECT_EQ(inner.view->horizontalScrollBar()->value() > 0, c.viewAcross);
            EXPECT_EQ(inner.view->verticalScrollBar()->value() > 0, c.viewDown);
            EXPECT_EQ(page.verticalScrollBar()->value() > 0, c.pageDown);
        }
}

}  // namespace TestFile_ui_NoScrollViewTest
