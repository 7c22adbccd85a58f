// SPDX-License-Identifier: GPL-3.0-or-later
// The search suggestions' window under Qt's offscreen platform: borderless, never activated, the
// field keeps the keyboard while it shows, and its content paints the panel header colour.

#include "presenters/theme/Palette.h"
#include "ui/controls/SuggestionsWindow.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

namespace TestFile_ui_SuggestionsWindowTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// The one QApplication of the process, made on the first call and never deleted; one that already
// exists is taken as it is, since Qt allows no second.
QApplication& application()
{
    // QApplication keeps a reference to argc and the argv pointers for its whole life, so these
    // have to be static.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Set before the application is constructed, because Qt picks its platform and scaling as
        // it starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

}  // namespace

TEST(SuggestionsWindowTest, ShowingItLeavesTheKeyboardInTheField)
{
    application();
    applyLook(Appearance::Light, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    window.show();
    // A widget has the focus only while its window is active, so this wait comes before the focus
    // is set and checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    SuggestionsWindow suggestions(field);
    EXPECT_EQ(suggestions.parentElement(), field);
    EXPECT_TRUE(suggestions.isWindow());
    EXPECT_TRUE(suggestions.windowFlags().testFlag(Qt::FramelessWindowHint)) << "borderless";
    EXPECT_TRUE(suggestions.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // A window is placed in screen coordinates: the field's lower left corner is mapped to them,
    // which puts the suggestions right under it.
    suggestions.setGeometry(field->mapToGlobal(QPoint(0, field->height())).x(),
                            field->mapToGlobal(QPoint(0, field->height())).y(), 120, 60);
    suggestions.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&suggestions));
    EXPECT_FALSE(suggestions.isActiveWindow());
    EXPECT_TRUE(field->hasFocus()) << "the suggestions took the keyboard";
    QTest::keyClicks(field, "ba");
    EXPECT_EQ(field->text(), "ba");
    // The expected colour is looked up under the light look applied above, so the switch to dark
    // has to come after this line.
    EXPECT_EQ(suggestions.content()->grab().toImage().pixelColor(10, 10), qColor(Theme::Colour::panelHeaderBackground));
    applyLook(Appearance::Dark, false);
}

}  // namespace TestFile_ui_SuggestionsWindowTest
