// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/KeyboardItems.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

namespace TestFile_ui_KeyboardItemsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

// The names of the items under `view` that tell a reader they are focused.
std::vector<std::string> focusedItems(QWidget& view)
{
    std::vector<std::string> names;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* read) {
        if (!read) return;
        for (int i = 0; i < read->childCount(); ++i) {
            QAccessibleInterface* child = read->child(i);
            if (!child) continue;
            if (child->state().focused) names.push_back(child->text(QAccessible::Name).toStdString());
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(&view));
    return names;
}

struct Application {
    Application()
    {
        Testing::ensureOffscreenApplication();
        keepCurrentItemsWithTheKeyboard();
    }
};

struct Views : Application {
    QWidget window;
    QStandardItemModel model{3, 2};
    QTableView* table = new QTableView;
    QTreeView* tree = new QTreeView;
    QListView* list = new QListView;
    QPushButton* button = new QPushButton(QStringLiteral("elsewhere"));

    Views()
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                model.setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        auto* layout = new QVBoxLayout(&window);
        for (QAbstractItemView* view : views()) {
            view->setModel(&model);
            layout->addWidget(view);
        }
        layout->addWidget(button);
        window.show();
        window.activateWindow();
    }
    std::vector<QAbstractItemView*> views() const { return {table, tree, list}; }
    // The focus moved, and the turn it took is over.
    void focus(QWidget& widget)
    {
        widget.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};

// With the keyboard on a button, no item of a table, a tree or a list says it is focused; each
// view's item comes back as its current one when the keyboard comes back to it, and it alone
// then says so.
TEST(KeyboardItems, OnlyTheViewWithTheKeyboardHasAFocusedItemAndItsRowComesBack)
{
    Views views;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&views.window));
    QAccessible::setActive(true);
    const std::vector<QModelIndex> chosen{views.model.index(1, 1), views.model.index(2, 0), views.model.index(1, 0)};
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        views.focus(*views.views()[i]);
        views.views()[i]->setCurrentIndex(chosen[i]);
    }
    views.focus(*views.button);
    for (QAbstractItemView* view : views.views()) {
        EXPECT_EQ(focusedItems(*view), std::vector<std::string>{}) << view->metaObject()->className();
        EXPECT_FALSE(view->currentIndex().isValid()) << view->metaObject()->className();
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        QAbstractItemView& view = *views.views()[i];
        EXPECT_EQ(keyboardItem(view), chosen[i]) << view.metaObject()->className();
        views.focus(view);
        EXPECT_EQ(view.currentIndex(), chosen[i]) << view.metaObject()->className();
        EXPECT_EQ(focusedItems(view), std::vector<std::string>{chosen[i].data().toString().toStdString()})
            << view.metaObject()->className();
    }
}

// Put on an item while the keyboard is elsewhere (a reload keeping its row), the view's item
// is where the keyboard comes back to, not a focused item meanwhile.
TEST(KeyboardItems, AnItemSetWhileTheKeyboardIsElsewhereIsWhereItComesBack)
{
    Views views;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&views.window));
    QAccessible::setActive(true);
    views.focus(*views.button);
    setKeyboardItem(*views.table, views.model.index(2, 1));
    EXPECT_EQ(focusedItems(*views.table), std::vector<std::string>{});
    EXPECT_EQ(keyboardItem(*views.table), views.model.index(2, 1));
    views.focus(*views.table);
    EXPECT_EQ(views.table->currentIndex(), views.model.index(2, 1));
}

// A control laid over a cell takes the keyboard with its cell made current by the toolkit, the
// view itself never having it: once the keyboard goes on to a control outside the view no cell
// says it is focused, and back on a cell's control that cell alone does.
TEST(KeyboardItems, NoCellSaysItIsFocusedOnceTheKeyboardLeftTheControlOverIt)
{
    Views views;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&views.window));
    QAccessible::setActive(true);
    auto* first = new QPushButton(QStringLiteral("first"));
    auto* second = new QPushButton(QStringLiteral("second"));
    views.table->setIndexWidget(views.model.index(0, 1), first);
    views.table->setIndexWidget(views.model.index(2, 1), second);
    views.focus(*first);
    views.focus(*second);
    EXPECT_EQ(focusedItems(*views.table), std::vector<std::string>{"r2c1"}) << "the control's cell, from one to the next";
    views.focus(*views.button);
    EXPECT_EQ(focusedItems(*views.table), std::vector<std::string>{}) << "the keyboard outside the table";
    views.focus(*first);
    EXPECT_EQ(focusedItems(*views.table), std::vector<std::string>{"r0c1"}) << "back on a cell's control";
}

// A choice's list closing on Return takes the item chosen from its current one after it hid:
// the choice takes it.
TEST(KeyboardItems, AChoicesListTakesTheItemReturnChoseAsItCloses)
{
    const Application app;
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int round = 0; round < 2; ++round) {
        combo->setFocus(Qt::TabFocusReason);
        const int before = combo->currentIndex();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible() && list->hasFocus(); }));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }));
        EXPECT_EQ(combo->currentIndex(), before + 1) << "round " << round;
    }
}

}  // namespace TestFile_ui_KeyboardItemsTest
