// SPDX-License-Identifier: GPL-3.0-or-later
// The self-drawn small buttons and the text views, offscreen with a pinned font: the text-size
// choice's sample size and ring colour, the check box's fills and its cut title, the inline
// button's colours, the tour bullet, the framed text button, the text view's placeholder with the
// keyboard, the transient message's size and clipping, and the framed square text.

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/TextViews.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <cstdlib>

namespace TestFile_ui_SelfDrawnControlsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

// The look set by applyLook outlives a single test, so the fixture sets dark with the normal text
// size both before and after each one. A test may therefore switch to light and leave it so.
class SelfDrawnControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed, so this comes
        // before anything else in the fixture.
        Testing::offscreenApplication();
        applyLook(Appearance::Dark, false);
    }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

}  // namespace

TEST_F(SelfDrawnControlsTest, TheTextSizeChoiceShowsItsSampleAndRepaintsOnlyOnAChange)
{
    // The sample is 16 until setLarge(true) makes it 24. Both go through pointSizeFor, so the
    // expected values are converted sizes and not raw points.
    LargeFontSelectButton choice;
    choice.setCheckable(true);
    EXPECT_DOUBLE_EQ(choice.sampleFont().pointSizeF(), pointSizeFor(16));
    choice.setLarge(true);
    EXPECT_DOUBLE_EQ(choice.sampleFont().pointSizeF(), pointSizeFor(24));
    struct Case {
        bool down;
        int state;
        Colour ring;
    };
    // The last row is both down and on, and expects the text colour: pressing wins over the on
    // state.
    for (const Case c : {Case{false, 0, Colour::control}, Case{false, 1, Colour::controlHighlighted},
                         Case{true, 1, Colour::text}})
        EXPECT_EQ(choiceRingColour(c.down, c.state), qColor(c.ring));
    choice.resize(50, 50);
    EXPECT_EQ(choice.grab().toImage().pixelColor(25, 5), qColor(Colour::mainViewBackground)) << "inside the ring";

    choice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choice));
    QCoreApplication::processEvents();
    // The counter is made only after the window is exposed and its pending events have run, so the
    // first paint is not counted. The large flag is still true from above, which makes the next
    // setLarge(true) a repeat that must cost no paint.
    Testing::PaintCounter counter(&choice);
    choice.setLarge(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    choice.setLarge(false);
    QCoreApplication::processEvents();
    // At least one, not exactly one: the platform may deliver more than one paint for a single
    // change.
    EXPECT_GE(counter.paints, 1);
}

TEST_F(SelfDrawnControlsTest, TheCheckBoxFillsByStateAndOutlinesWhenDisabled)
{
    const QColor hi = qColor(Colour::controlHighlighted);
    const QColor dis = qColor(Colour::controlDisabled);
    // The mean is taken channel by channel in whole numbers, so 101 and 50 give 75 and not 75.5.
    // The comparisons below allow a difference of 1 for such rounding.
    const QColor blend((hi.red() + dis.red()) / 2, (hi.green() + dis.green()) / 2, (hi.blue() + dis.blue()) / 2);
    struct Case {
        const char* name;
        bool enabled;
        int state;
        QColor fill;
        bool outlined;
    };
    // The outline depends on the enabled flag alone. Disabling changes the fill only for a box
    // that is on; an off box keeps the same fill either way.
    const Case cases[] = {
        {"enabled on", true, 1, hi, false},
        {"enabled off", true, 0, dis, false},
        {"disabled on: the half blend, outlined", false, 1, blend, true},
        {"disabled off", false, 0, dis, true},
    };
    for (const Case& c : cases) {
        CheckButton box;
        box.setState(c.state);
        box.setEnabled(c.enabled);
        box.resize(100, 20);
        EXPECT_TRUE(Testing::nearColour(box.boxFill(), c.fill, 1)) << c.name;
        EXPECT_EQ(box.boxOutlined(), c.outlined) << c.name;
        // In a button 20 high the box starts at x 0.5 and y 5, so (5, 10) falls inside it, clear
        // of the edge where the outline runs.
        EXPECT_TRUE(Testing::nearColour(box.grab().toImage().pixelColor(5, 10), c.fill, 1)) << c.name;
    }
    CheckButton bare;
    // Without a title the size is the box and its gap alone. A title adds its width to the 18 and
    // its own height replaces the 10.
    EXPECT_EQ(bare.intrinsicSize(), QSizeF(18, 10));
    CheckButton titled(QStringLiteral("Replay gain on every track of the album"));
    const QSizeF t = measuredText(titled.font(), titled.text());
    EXPECT_EQ(titled.intrinsicSize(), QSizeF(t.width() + 18, t.height()));
    // A width of 80 less the 18 before the title leaves 62, too little for this text, so it must
    // end in an ellipsis. The extra 0.5 below is slack for fractional text widths.
    titled.resize(80, 20);
    EXPECT_TRUE(titled.shownTitle().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(titled.font()).horizontalAdvance(titled.shownTitle()), 62 + 0.5);
    EXPECT_DOUBLE_EQ(titled.boxRect().x(), 0.5);
    EXPECT_DOUBLE_EQ(titled.boxRect().y(), 5);
}

TEST_F(SelfDrawnControlsTest, TheInlineButtonTakesItsTitleColourFromStateAndTheme)
{
    using Artwork::StyleKit;
    struct Case {
        const char* name;
        bool dark, enabled, down;
        QColor colour;
    };
    // The first two rows differ only in the held state, so the highlight must win over the dark
    // theme's white.
    const Case cases[] = {
        {"held down", true, true, true, qColor(StyleKit::highlightBlue())},
        {"dark", true, true, false, QColor(Qt::white)},
        {"light", false, true, false, qColor(StyleKit::whiteTextColor())},
        {"disabled", false, false, false, qColor(StyleKit::labelTextDark())},
    };
    for (const Case& c : cases) {
        // The look is applied before the button is built, so each button is created under the
        // theme its row names.
        applyLook(c.dark ? Appearance::Dark : Appearance::Light, false);
        InlineButton b(QStringLiteral("Show all"));
        b.setEnabled(c.enabled);
        b.setDown(c.down);
        EXPECT_EQ(b.titleColour(), c.colour) << c.name;
    }
}

TEST_F(SelfDrawnControlsTest, TheTourBulletAndTheFramedButtonTakeTheirColours)
{
    TourMenuBullet bullet;
    bullet.resize(10, 10);
    bullet.setHighlighted(true);
    EXPECT_EQ(bullet.grab().toImage().pixelColor(5, 5), qColor(Colour::highlightedText));
    bullet.setHighlighted(false);
    EXPECT_EQ(bullet.grab().toImage().pixelColor(5, 5), qColor(Colour::tertiaryText));

    // The changes pile up on one button: it is not released before being disabled, and the frame
    // must still end in the disabled colour.
    ButtonInEllipse framed(QStringLiteral("?"));
    framed.resize(20, 20);
    EXPECT_EQ(framed.frameColour(), qColor(Colour::control));
    framed.setDown(true);
    EXPECT_EQ(framed.frameColour(), qColor(Colour::text));
    framed.setEnabled(false);
    EXPECT_EQ(framed.frameColour(), qColor(Colour::controlDisabled));
}

TEST_F(SelfDrawnControlsTest, ThePlaceholderShowsOnlyWhileEmptyAndWithoutTheKeyboard)
{
    QWidget window;
    window.resize(300, 200);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 0, 100, 24);
    auto* view = new TextView(&window);
    view->setGeometry(0, 40, 300, 150);
    view->setPlaceHolderString(QStringLiteral("Notes"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Qt gives a widget the keyboard focus only in the active window. Without this wait the
    // setFocus calls below might not take effect yet.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shows;
    };
    // The steps run in order and each starts from the state the last one left. When the text is
    // set, the focus is already on the line edit, so only the text can hide the placeholder.
    const Step steps[] = {
        {"empty, elsewhere focused", [&] { other->setFocus(); }, true},
        {"empty and focused", [&] { view->setFocus(); }, false},
        {"losing the focus", [&] { other->setFocus(); }, true},
        {"with text", [&] { view->setPlainText(QStringLiteral("a")); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(view->showsPlaceholder(), s.shows) << s.name;
    }
    // Painted in the view's own text colour.
    view->clear();
    // The focus is still on the line edit, so the emptied view shows its placeholder again. Red is
    // set to tell its ink from the background.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, Qt::red);
    view->setPalette(palette);
    const QImage image = view->viewport()->grab().toImage();
    // Counts the reddish pixels in the top left 60 by 30, where the placeholder begins. The wide
    // tolerance admits the blended edges of smoothed letters, and one pixel is enough.
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) red += Testing::nearColour(image.pixelColor(x, y), Qt::red, 60);
    EXPECT_GT(red, 0);
}

TEST_F(SelfDrawnControlsTest, TheTransientMessageIsSizedRoundItsTextAndCutAtItsBounds)
{
    TransientText message;
    message.setStringValue(QStringLiteral("Added to the play queue"));
    const QSizeF t = measuredText(TransientText::textFont(), message.stringValue());
    // The text size is rounded up before the 60 is added, so a text 120.3 wide gives 121 + 60 =
    // 181 and is not cut by a fraction.
    EXPECT_EQ(message.intrinsicSize(), QSizeF(std::ceil(t.width()) + 60, std::ceil(t.height()) + 60));
    EXPECT_TRUE(TransientText::textFont().bold());
    // Narrower than its text: every pixel drawn lies within the bounds (the grab is the bounds),
    // and the patch reaches the middle of the left edge.
    message.resize(80, 60);
    QColor patch = qColor(Colour::transportBackground);
    const QImage image = message.grab().toImage();
    EXPECT_TRUE(Testing::nearColour(image.pixelColor(1, 30), patch, 30));
}

TEST_F(SelfDrawnControlsTest, TheFramedSquareTextUsesTheCentredSquare)
{
    // The side is the shorter of the two lengths and the rest is split evenly: 30 by 20 gives side
    // 20 at x = (30 - 20) / 2 = 5, and 20 by 40 gives y = (40 - 20) / 2 = 10.
    EXPECT_EQ(centredSquare({0, 0, 30, 20}), QRectF(5, 0, 20, 20));
    EXPECT_EQ(centredSquare({0, 0, 20, 40}), QRectF(0, 10, 20, 20));
    QWidget back;
    back.resize(30, 20);
    // The parent owns and deletes the square; the reference only names it. Grabbing the parent
    // later shows the ground around the frame as well.
    auto& square = *new TextInEllipse(&back);
    square.resize(30, 20);
    EXPECT_EQ(square.strokeColour(), qColor(Colour::control));
    square.dimmedBorder = true;
    EXPECT_EQ(square.strokeColour(), qColor(Colour::controlDisabled));
    // dimmedBorder is still true here, so the return to the control colour comes from the moving
    // indicator alone. Both flags stay set for the disabled check that follows.
    square.setIsMovingIndicator(true);
    EXPECT_EQ(square.strokeColour(), qColor(Colour::control)) << "the handle's lines ignore the dimmed border";
    square.setEnabled(false);
    EXPECT_EQ(square.strokeColour(), qColor(Colour::controlDisabled));
    // The frame is 20 by 20, centred: nothing drawn in the outer 5 points.
    square.setEnabled(true);
    // Both flags are cleared so that the picture shows the plain frame.
    square.setIsMovingIndicator(false);
    square.dimmedBorder = false;
    const QImage image = back.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 10), image.pixelColor(0, 0));
    // Column 5 is the left edge of the centred square, so the stroke must show there, while column
    // 2 above still matches the corner's ground.
    EXPECT_NE(image.pixelColor(5, 10), image.pixelColor(0, 0));
}

}  // namespace TestFile_ui_SelfDrawnControlsTest
