// SPDX-License-Identifier: GPL-3.0-or-later
// The push and filled buttons under Qt's offscreen platform with a pinned font: the colour each
// state row picks, the intrinsic sizes for both font sizes, and the painted hover grey.

#include "presenters/theme/Palette.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace TestFile_ui_TextButtonsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

// Gives the process's single QApplication: the static initialiser runs once, takes an existing
// instance or makes one, and later calls return the same object.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // These have to be in place before the constructor runs. The scale factor of 1 keeps a
        // grabbed image's pixels equal to widget coordinates, which the pixel checks below count
        // on.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

// Widgets and fonts need a living application, so it is made before each test body. The look is
// shared by the whole process, so each test hands it back dark with the small font, whatever it
// switched to.
class TextButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// A filled button's colour is either a theme colour or a fixed one, with the other half left
// empty. This builds the theme half; the fixed ones are written out in the table, as with kWhite.
FilledColour theme(Colour c)
{
    return {c, {}};
}

}  // namespace

// Several flags can hold at once, and the order of the rules decides. With a pressed look, white
// changes the title from text to secondaryText but leaves the stroke at text.
TEST_F(TextButtonsTest, PushButtonColoursFollowTheFirstMatchingRow)
{
    struct Case {
        const char* name;
        PushButtonLook look;
        PushButtonColours want;
    };
    // Stands for no colour at all: the frameless row expects neither fill nor stroke, only a
    // title.
    const auto o = std::optional<Colour>{};
    // Flags left out keep their defaults, and a look is enabled by default: the empty one expects
    // control, while the one that starts with false expects controlDisabled.
    const Case cases[] = {
        {"rest", {}, {o, Colour::control, Colour::control}},
        {"disabled white filled", {false, false, false, false, false, true, true},
         {Colour::panelBackground, Colour::controlDisabled, Colour::controlDisabled}},
        {"pressed", {true, true}, {o, Colour::text, Colour::text}},
        {"pressed white", {true, true, false, false, false, true}, {o, Colour::text, Colour::secondaryText}},
        {"toggle on", {true, false, true, true}, {o, Colour::control, Colour::controlHighlighted}},
        {"momentary on keeps control", {true, false, false, true}, {o, Colour::control, Colour::control}},
        {"momentary on white keeps text", {true, false, false, true, false, true}, {o, Colour::control, Colour::text}},
        {"frameless", {true, false, false, false, true}, {o, o, Colour::control}},
    };
    for (const auto& c : cases) {
        const auto got = pushButtonColours(c.look);
        EXPECT_EQ(got.fill, c.want.fill) << c.name;
        EXPECT_EQ(got.stroke, c.want.stroke) << c.name;
        EXPECT_EQ(got.title, c.want.title) << c.name;
    }
}

// The theme is passed in as a flag, so both variants are checked without applying a look.
TEST_F(TextButtonsTest, FilledButtonColoursFollowTheFirstMatchingRow)
{
    struct Case {
        const char* name;
        FilledButtonLook look;  // enabled, highlighted, mouse inside, emphasised, grey
        bool dark;
        FilledButtonColours want;
    };
    // Rows that set several flags pin the precedence. The disabled row has every other flag on and
    // still gets the disabled colours; hover wins over emphasised, and holding the button then
    // changes only the title, from highlightedText to mainViewBackground.
    const Case cases[] = {
        {"disabled", {false, true, true, true, true}, true, {theme(Colour::panelBackground), theme(Colour::controlDisabled)}},
        {"grey emphasised", {true, false, false, true, true}, true,
         {theme(Colour::settingsControlBg), theme(Colour::highlightedText)}},
        {"grey emphasised held", {true, true, false, true, true}, false,
         {theme(Colour::settingsControlBg), theme(Colour::text)}},
        {"grey", {true, false, false, false, true}, false, {theme(Colour::settingsControlBg), theme(Colour::secondaryText)}},
        {"hover dark", {true, false, true, true, false}, true, {theme(Colour::text), theme(Colour::highlightedText)}},
        {"hover light", {true, false, true, true, false}, false, {{std::nullopt, kLightHoverGrey}, theme(Colour::highlightedText)}},
        {"hover before emphasised, held", {true, true, true, true, false}, true,
         {theme(Colour::text), theme(Colour::mainViewBackground)}},
        {"emphasised", {true, false, false, true, false}, true, {theme(Colour::controlHighlighted), {std::nullopt, kWhite}}},
        {"held dark", {true, true, false, false, false}, true, {theme(Colour::settingsControlBg), theme(Colour::text)}},
        {"held light", {true, true, false, false, false}, false, {theme(Colour::panelBackground), theme(Colour::text)}},
        {"plain dark", {}, true, {theme(Colour::controlHighlighted), theme(Colour::text)}},
        {"plain light", {}, false, {theme(Colour::controlHighlighted), theme(Colour::mainViewBackground)}},
    };
    for (const auto& c : cases) {
        const auto got = filledButtonColours(c.look, c.dark);
        EXPECT_EQ(got.fill, c.want.fill) << c.name;
        EXPECT_EQ(got.title, c.want.title) << c.name;
    }
}

TEST_F(TextButtonsTest, IntrinsicSizesAndBaselinesForBothFontSizes)
{
    for (const bool large : {false, true}) {
        // Applied before the buttons are made, so that they are measured with the font of this
        // size.
        applyLook(Appearance::Light, large);
        FilledButton filled(QStringLiteral("Continue"));
        EXPECT_EQ(filled.intrinsicSize().height(), large ? 31 : 26);
        const QFontMetricsF metrics(filled.font());
        // The rectangle is far larger than the title, so word wrap never breaks it and the width
        // is that of a single line.
        const double titleWidth = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, QStringLiteral("Continue")).width();
        EXPECT_DOUBLE_EQ(filled.intrinsicSize().width(), titleWidth + 32);
        // Half the height, one pixel and the font's descent: 13 + 1 + descent for the small font,
        // 15.5 + 1 + descent for the large one.
        EXPECT_DOUBLE_EQ(filled.firstBaseline(), (large ? 31 : 26) / 2.0 + 1 + metrics.descent());
        // What is added around the title's own size. A missing frame outranks a small one: with
        // both set the extras are 30 and 2, the same as without a frame alone.
        const struct {
            bool small, noFrame;
            double extraWidth, extraHeight;
        } extras[] = {{false, false, 30, 8}, {false, true, 30, 2}, {true, false, 16, 4}, {true, true, 30, 2}};
        for (const auto& e : extras) {
            PushButton push(QStringLiteral("Close"));
            push.smallFrame = e.small;
            push.noFrame = e.noFrame;
            const QSizeF title = QFontMetricsF(push.font()).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, QStringLiteral("Close")).size();
            EXPECT_DOUBLE_EQ(push.intrinsicSize().width(), title.width() + e.extraWidth) << e.small << e.noFrame;
            EXPECT_DOUBLE_EQ(push.intrinsicSize().height(), title.height() + e.extraHeight) << e.small << e.noFrame;
        }
        // With nothing to measure only the padding is left, the 30 by 8 of the ordinary frame.
        PushButton empty(QString{});
        EXPECT_EQ(empty.intrinsicSize(), QSizeF(30, 8)) << "a missing title measures as zero";
    }
}

// In the light theme an emphasised filled button turns the hover grey under the pointer; a grey
// one never does.
TEST_F(TextButtonsTest, TheLightHoverGreyIsPaintedUnderThePointer)
{
    applyLook(Appearance::Light, false);
    QWidget window;
    window.resize(200, 40);
    // The window is the parent and deletes both buttons, so they are held by reference and never
    // freed here.
    auto& emphasised = *new FilledButton(QStringLiteral("OK"), &window);
    emphasised.setEmphasized(true);
    auto& grey = *new FilledButton(QStringLiteral("Cancel"), &window);
    // Emphasised like the first button, so that the grey flag is the only difference between the
    // two.
    grey.setEmphasized(true);
    grey.setGrey(true);
    emphasised.setGeometry(0, 0, 90, 26);
    grey.setGeometry(100, 0, 90, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (FilledButton* b : {&emphasised, &grey}) {
        // The pointer is not really moved; each button is sent its own enter event. sendEvent
        // returns once it is handled, so the grabs below already see the hover.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(b, &enter);
    }
    // Six pixels in from the left and halfway down the 26 pixel height, to read the button's fill
    // rather than its title.
    EXPECT_EQ(emphasised.grab().toImage().pixelColor(6, 13), qColor(kLightHoverGrey));
    EXPECT_EQ(grey.grab().toImage().pixelColor(6, 13), qColor(Colour::settingsControlBg));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&emphasised, &leave);
    // Once the pointer has left, the fill falls back to that of the emphasised row in the table
    // above.
    EXPECT_EQ(emphasised.grab().toImage().pixelColor(6, 13), qColor(Colour::controlHighlighted));
}

// A title wider than the button is cut: nothing is painted outside the text rectangle.
TEST_F(TextButtonsTest, ALongPushButtonTitleIsClippedToItsTextRectangle)
{
    applyLook(Appearance::Dark, false);
    PushButton push(QStringLiteral("A title far too long for this little button"));
    // Without a frame the title is the only thing expected to differ from the background, so any
    // other colour counts as ink.
    push.noFrame = true;
    push.resize(60, 24);
    const QImage image = push.grab().toImage();
    // The corner lies outside the text rectangle, so it serves as the reference for an unpainted
    // pixel.
    const QColor background = image.pixelColor(0, 0);
    int inked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x) {
            // The text rectangle is the button less one pixel on each side: for 60 by 24, columns
            // 1 to 58 and rows 1 to 22.
            const bool outside = x < 1 || x >= 59 || y < 1 || y >= 23;
            if (image.pixelColor(x, y) != background) {
                EXPECT_FALSE(outside) << x << "," << y;
                ++inked;
            }
        }
    // A button that painted nothing would pass the loop too, so some ink is required.
    EXPECT_GT(inked, 10) << "the start of the title shows";
}

}  // namespace TestFile_ui_TextButtonsTest
