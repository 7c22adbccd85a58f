// SPDX-License-Identifier: GPL-3.0-or-later
// The decorated labels and the badge under Qt's offscreen platform with a pinned font: a rich
// text label drawn once for each change, the link label's pill, the lined label's bracket and its gap round the text, the badge sizes, and what
// each paints.

#include "presenters/theme/Palette.h"
#include "tests/support/OffscreenWidgets.h"
#include "ui/controls/Labels.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <vector>

namespace TestFile_ui_LabelsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

namespace {

// The application lives in a function-local static, so the first test to ask for it builds it and
// later calls get the same object. It is not deleted, so it outlasts every fixture.
QApplication& application()
{
    // QApplication keeps references to argc and argv for as long as it lives, so all three must be
    // static; locals would dangle once this call returned.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt reads these while the application is constructed, so they must be set before the
        // `new` below. An application that already exists keeps the platform and scale it started
        // with.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        // Qt allows one application object in a process, so one made by other tests in this
        // program is taken over rather than built again.
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    // The look is shared by the whole process. Putting the dark one back here, which also happens
    // after a failed ASSERT, keeps a test's switch to light from reaching the next test.
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// Everything a change set going, handled: its posted events and the paints they asked for.
void settle()
{
    // Handling one event can post more, such as a resize that leads to a new layout and then a
    // paint, so one pass may not reach the end. The fixed count also ends the wait if something
    // keeps posting.
    for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
}

}  // namespace

// A page header's trail of links, as a window's resize and a new page change it: the label is
// drawn once for each change, the screen shows it as it draws itself, and a reader hears its
// words without the markup.
TEST_F(LabelsTest, ARichTextLabelIsDrawnOnceForEachWidthAndText)
{
    QAccessible::setActive(true);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* trail = new RichTextLabel(&window);
    row->addWidget(trail);
    trail->setText(QStringLiteral("<a href=\"back:2\">Local Library</a> &rsaquo; <a href=\"back:1\">Albums</a> "
                                  "&rsaquo; A Record With a Title Long Enough to Be Cut"));
    window.resize(700, 60);
    window.show();
    settle();
    Testing::PaintCounter painted(trail);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* heard;
    };
    // The steps share one window and build on each other: 700 points wide at first, then 1100,
    // then 420, and the new text arrives at 420. Changing their order changes what each one tests.
    // The narrow step still expects the full title to be heard.
    const std::vector<Step> steps = {
        {"wider", [&] { window.resize(1100, 60); }, "Local Library \u203a Albums \u203a A Record With a Title Long Enough to Be Cut"},
        {"narrower", [&] { window.resize(420, 60); }, "Local Library \u203a Albums \u203a A Record With a Title Long Enough to Be Cut"},
        {"another page",
         [&] { trail->setText(QStringLiteral("<a href=\"back:1\">Local Library</a> &rsaquo; Band of Several Players")); },
         "Local Library \u203a Band of Several Players"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared just before the change, so only this step's paints count. Expecting exactly one
        // catches both a stale label (none) and a redundant repaint (two).
        painted.clear();
        step.change();
        settle();
        EXPECT_EQ(painted.paints, 1) << "the label drawn once for the change";
        // The grab makes the widgets paint again, so it must follow the check of the count; the
        // next step's clear drops those extra paints.
        EXPECT_EQ(Testing::differingPixels(Testing::onScreen(&window), window.grab().toImage()), 0)
            << "the screen shows the label as it draws itself now";
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(trail);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), step.heard);
    }
}

TEST_F(LabelsTest, TheLinkLabelPillKeepsSixPointsFromTheSidesAndEightRoundAWiderText)
{
    struct Case {
        const char* name;
        QRectF bounds;
        QSizeF text;
        double pillLeft, pillRight, textX;
    };
    // The text is centred, then moved 1 to the right: (200 - 40) / 2 + 1 = 81. Normally the pill
    // runs from 6 to 200 - 6 = 194. The 98 wide text spans 1 to 99 before that shift, so its pill
    // reaches 8 further each way, from -7 to 107, past the field itself. The last case shows that
    // the field's own origin is added: 10 + 6 = 16.
    const Case cases[] = {
        {"short text", {0, 0, 200, 24}, {40, 14}, 6, 194, 80 + 1},
        {"text as wide as the field", {0, 0, 100, 24}, {98, 14}, -7, 107, 1 + 1},
        {"offset field", {10, 5, 100, 20}, {20, 14}, 16, 104, 50 + 1},
    };
    for (const auto& c : cases) {
        const LinkLabelLayout l = linkLabelLayout(c.bounds, c.text);
        EXPECT_DOUBLE_EQ(l.pill.left(), c.pillLeft) << c.name;
        EXPECT_DOUBLE_EQ(l.pill.right(), c.pillRight) << c.name;
        EXPECT_DOUBLE_EQ(l.pill.top(), c.bounds.top() + 0.5) << c.name;
        EXPECT_DOUBLE_EQ(l.pill.height(), c.bounds.height() - 1) << c.name;
        EXPECT_DOUBLE_EQ(l.text.x(), c.textX) << c.name;
        // For the first case this is 0 + 1 + (22 - 14) / 2 - 0.5 = 4.5.
        EXPECT_DOUBLE_EQ(l.text.y(), c.bounds.y() + 1 + (c.bounds.height() - 2 - c.text.height()) / 2 - 0.5) << c.name;
    }
}

// A label narrower than its text ends with the ellipsis and its pill stays 6 points inside; the
// border colour its owners set changes nothing on screen.
TEST_F(LabelsTest, ANarrowLinkLabelCutsItsTextAndIgnoresItsBorderColour)
{
    applyLook(Appearance::Light, false);
    SettingsLinkLabel label(QStringLiteral("Open the folder of this library in the file manager"));
    label.resize(120, 24);
    const QImage plain = label.grab().toImage();
    // At 120 wide the pill covers 6 to 114, so 6 and 113 are its outermost pixels, read halfway
    // down the label.
    EXPECT_EQ(plain.pixelColor(6, 12), qColor(Colour::settingsBackground));
    EXPECT_EQ(plain.pixelColor(113, 12), qColor(Colour::settingsBackground));
    EXPECT_NE(plain.pixelColor(4, 12), qColor(Colour::settingsBackground)) << "the pill stops 6 points in";
    label.borderColor = QColor(Qt::red);
    EXPECT_EQ(label.grab().toImage(), plain);
    // The qualified call skips the override and gives the plain label's hint, to which 16 is added
    // in each direction.
    EXPECT_EQ(label.sizeHint(), static_cast<QLabel&>(label).QLabel::sizeHint() + QSize(16, 16));
}

TEST_F(LabelsTest, TheLinedLabelBracketLeavesFourPointsRoundTheTextAndStandsHalfAPointInside)
{
    // The text is centred on a third of the width, 300 / 3 = 100, so it spans 70 to 130.
    // Vertically it sits 2 above the centred place: (30 - 14) / 2 - 2 = 6. The bracket's gap then
    // runs from 66 to 134.
    const QRectF bounds(0, 0, 300, 30);
    const QRectF text = linedLabelTextRect(bounds, QSizeF(60, 14));
    EXPECT_DOUBLE_EQ(text.x(), 100 - 30);
    EXPECT_DOUBLE_EQ(text.y(), -2 + 8);
    const QPainterPath path = linedLabelBracket(bounds, text);
    std::vector<QPointF> starts, ends;
    // Each move starts a new stroke, and the element before it is where the previous stroke ended.
    // The first move has no predecessor, and the last stroke's end is added after the loop.
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0) ends.push_back(path.elementAt(i - 1));
            starts.emplace_back(e);
        }
    }
    ends.push_back(path.elementAt(path.elementCount() - 1));
    ASSERT_EQ(starts.size(), 2U) << "the line is broken once, at the text";
    EXPECT_EQ(starts[0], QPointF(0.5, 30)) << "left leg from the bottom left corner";
    EXPECT_EQ(ends[0], QPointF(text.left() - 4, 15));
    EXPECT_EQ(starts[1], QPointF(text.right() + 4, 15));
    EXPECT_EQ(ends[1], QPointF(299.5, 30)) << "right leg down to the bottom right corner";
    const QRectF box = path.boundingRect();
    EXPECT_DOUBLE_EQ(box.left(), 0.5);
    EXPECT_DOUBLE_EQ(box.right(), 299.5);
    EXPECT_DOUBLE_EQ(box.top(), 15) << "both corners bend downwards from the middle line";
}

TEST_F(LabelsTest, BadgeWidthsForShortAndLongCounts)
{
    applyLook(Appearance::Dark, false);
    EXPECT_EQ(badgeSize(QSizeF(0, 0)), QSizeF(0, 0));
    BadgeView badge;
    EXPECT_EQ(badge.intrinsicSize(), QSizeF(0, 0)) << "no text, no size";
    const QFontMetricsF metrics(badge.font());
    // The width is the text's plus 4, but never less than the height: a text of 8 by 14 gives 14
    // by 14, one of 30 by 14 gives 34 by 14.
    for (const char* text : {"7", "99", "1234"}) {
        badge.setStringValue(QString::fromLatin1(text));
        // The rectangle is far larger than the text, so word wrapping cannot break it and the size
        // is that of one line.
        const QSizeF t = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, QString::fromLatin1(text)).size();
        EXPECT_DOUBLE_EQ(badge.intrinsicSize().height(), t.height()) << text;
        EXPECT_DOUBLE_EQ(badge.intrinsicSize().width(), std::max(t.width() + 4, t.height())) << text;
    }
    badge.setStringValue(QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(badge.intrinsicSize().width(), badge.intrinsicSize().height()) << "one digit is round";
    badge.setStringValue(QStringLiteral("1234"));
    EXPECT_GT(badge.intrinsicSize().width(), badge.intrinsicSize().height());
}

TEST_F(LabelsTest, TheBadgePaintsItsPillInItsBackgroundAndTheFieldBorderOnlyWhenSet)
{
    BadgeView badge;
    badge.backgroundColor = QColor(200, 30, 30);
    badge.textColor = QColor(Qt::white);
    badge.setStringValue(QStringLiteral("99"));
    // The badge is never shown and no layout sizes it, so it gets its own hint before the grab.
    badge.resize(badge.sizeHint());
    const QImage image = badge.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1), badge.backgroundColor);
    EXPECT_NE(image.pixelColor(0, 0), badge.backgroundColor) << "the corners are round";
    // The pill's green is 30 and the text's 255, so a pixel above 150 is more than half covered by
    // text.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y).green() > 150;
    EXPECT_GT(ink, 4) << "the text shows on the pill";

    applyLook(Appearance::Light, false);
    BorderedTextField field;
    field.resize(100, 22);
    const QImage plain = field.grab().toImage();
    field.setBorderColor(QColor(0, 200, 0));
    const QImage bordered = field.grab().toImage();
    EXPECT_NE(bordered, plain);
    EXPECT_EQ(bordered.pixelColor(50, 0).green(), 200) << "the top edge";
    // An empty optional takes the border away; comparing with the first picture shows that nothing
    // of it remains.
    field.setBorderColor(std::nullopt);
    EXPECT_EQ(field.grab().toImage(), plain) << "without a border colour it is a plain field";
}

}  // namespace TestFile_ui_LabelsTest
