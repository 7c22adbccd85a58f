// SPDX-License-Identifier: GPL-3.0-or-later
// A window given its reader's role after its title: Qt makes and keeps the toolkit's own
// interface for a widget as soon as the widget names itself, whether or not a reader is
// listening yet. A start that asks its question before the reader's bus is up must still
// show that question to the reader as a dialog named by its title, not as a nameless pane.

#include "ui/kit/AccessibleViews.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include <functional>

namespace TestFile_ui_AccessibleRolesTest {

using namespace Corvelane;

struct Case {
    const char* behaviour;
    std::function<void(QWidget&)> expose;
    QAccessible::Role role;
};

TEST(AccessibleRoles, AWindowTitledBeforeItsRoleReadsWithTheRoleWhenNoReaderListenedYet)
{
    Testing::ensureOffscreenApplication();
    // Offscreen no reader is on the bus: the state a start is in until its bridge has joined.
    ASSERT_FALSE(QAccessible::isActive());
    const Case cases[] = {
        {"a question", [](QWidget& w) { Ui::exposeAccessibleDialog(w); }, QAccessible::Dialog},
        {"a window", [](QWidget& w) { Ui::exposeAccessibleWindow(w); }, QAccessible::Window},
        {"a side panel", [](QWidget& w) { Ui::exposeAccessiblePanel(w); }, QAccessible::Pane},
    };
    for (const Case& c : cases) {
        QWidget window(nullptr, Qt::Dialog);
        window.setWindowTitle(QStringLiteral("Unable to open the library"));
        window.setAccessibleName(window.windowTitle());
        // What the toolkit made of the widget while it named itself, kept in its cache.
        QAccessibleInterface* before = QAccessible::queryAccessibleInterface(&window);
        ASSERT_NE(before, nullptr) << c.behaviour;
        ASSERT_NE(before->role(), c.role) << c.behaviour;
        c.expose(window);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&window);
        ASSERT_NE(read, nullptr) << c.behaviour;
        EXPECT_EQ(read->role(), c.role) << c.behaviour;
        EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Unable to open the library")) << c.behaviour;
    }
}

}  // namespace TestFile_ui_AccessibleRolesTest
