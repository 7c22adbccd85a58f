// SPDX-License-Identifier: GPL-3.0-or-later
// The index-letter button under Qt's offscreen platform: the text colour of each place of the
// pointer, a button shown under a pointer that has not moved, and the painted letter.

#include "presenters/theme/Palette.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace TestFile_ui_IndexLetterButtonTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

// Creates the application once, or takes the one already running, because Qt permits a single
// instance per process. The environment is set first, as Qt reads it during construction.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

class IndexLetterButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application comes first: the pointer can be placed only once there is a platform to
        // place it on.
        application();
        QCursor::setPos(2000, 2000);
    }
    // The pointer's place is shared by the whole process, and one test leaves it over its button.
    void TearDown() override { QCursor::setPos(2000, 2000); }
};

}  // namespace

TEST_F(IndexLetterButtonTest, TheTextColourFollowsPressAndPointer)
{
    struct Case {
        bool pressed, inside;
        Colour want;
    };
    // A press wins over the pointer: pressed gives highlightedText both inside and outside, and
    // only a released button tells the two apart.
    const Case cases[] = {{false, false, Colour::tertiaryText},
                          {false, true, Colour::text},
                          {true, false, Colour::highlightedText},
                          {true, true, Colour::highlightedText}};
    for (const auto& c : cases) {
        IndexLetterButton b(QStringLiteral("M"));
        b.resize(16, 16);
        // The button is not shown and the real pointer stays far off, so the sent event alone puts
        // the pointer inside.
        if (c.inside) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(&b, &enter);
        }
        b.setDown(c.pressed);
        EXPECT_EQ(b.textColour(), c.want) << c.pressed << c.inside;
    }
}

TEST_F(IndexLetterButtonTest, AButtonShownUnderThePointerIsOverItAtOnce)
{
    QWidget window;
    window.resize(40, 40);
    auto* b = new IndexLetterButton(QStringLiteral("A"), &window);
    b->setGeometry(10, 10, 16, 16);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Checked first, so that the colour at the end can only come from showing the button again.
    EXPECT_EQ(b->textColour(), Colour::tertiaryText);
    // Hidden before the pointer moves, so the move itself cannot reach the button; showing it has
    // to find the pointer there.
    b->hide();
    QCursor::setPos(b->mapToGlobal(QPoint(8, 8)));
    b->show();
    EXPECT_TRUE(b->isHovered());
    EXPECT_EQ(b->textColour(), Colour::text) << "shown under the pointer, with no move since";
}

TEST_F(IndexLetterButtonTest, TheLetterIsPaintedInItsColour)
{
    applyLook(Appearance::Light, false);
    IndexLetterButton b(QStringLiteral("W"));
    b.resize(20, 20);
    b.setDown(true);
    const QImage image = b.grab().toImage();
    // Only pixels of exactly the text colour count. The smoothed edges of the letter blend with
    // the ground and are left out, hence the low bound below.
    int exact = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) exact += image.pixelColor(x, y) == qColor(Colour::highlightedText);
    EXPECT_GT(exact, 3) << "the pressed letter is drawn in highlightedText";
    // This fixture's TearDown resets only the pointer, so the look is put back here; the EXPECT
    // above lets a failing run get this far.
    applyLook(Appearance::Dark, false);
}

}  // namespace TestFile_ui_IndexLetterButtonTest
