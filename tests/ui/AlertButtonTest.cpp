// SPDX-License-Identifier: GPL-3.0-or-later
// The alert button under Qt's offscreen platform, read in its pixels and as a reader finds
// it: a red-orange disc in both appearances, blue while held down, with the exclamation mark
// cut out so that the view behind shows through it; a button named for the failure that a
// click and the keyboard both press.

#include "artwork/stylekit/StyleKit.h"
#include "ui/controls/AlertButton.h"
#include "ui/kit/Look.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <string>

namespace TestFile_ui_AlertButtonTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QRgb rgbOf(const Artwork::Colour& c)
{
    return qRgb(int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255)));
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// A point of the button's square given as fractions of its width and height, y up, as the
// drawing places its shapes.
QPoint at(int side, double x, double yUp)
{
    return QPoint(int(x * side), int((1 - yUp) * side));
}

}  // namespace

TEST(AlertButton, ADiscWithTheMarkCutOutRedAtRestBlueWhileHeldDownInBothAppearances)
{
    Testing::offscreenApplication();
    const QRgb behind = qRgb(20, 160, 60);
    const QRgb red = qRgb(251, 38, 0);
    struct Case {
        Appearance appearance;
        bool held;
    };
    for (const Case c : {Case{Appearance::Dark, false}, Case{Appearance::Light, false}, Case{Appearance::Dark, true},
                         Case{Appearance::Light, true}}) {
        applyLook(c.appearance, false);
        const std::string what = std::string(c.appearance == Appearance::Dark ? "dark" : "light") +
                                 (c.held ? ", held down" : ", at rest");
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(behind));
        window.setPalette(palette);
        window.resize(48, 48);
        auto* button = new AlertButton(QStringLiteral("The search could not start"), &window);
        const int side = 32;
        button->setFixedSize(side, side);
        button->move(8, 8);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << what;
        if (c.held) QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(side / 5, side / 2));
        const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(8, 8, side, side);
        if (c.held) QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(side / 5, side / 2));
        const QRgb disc = c.held ? rgbOf(Artwork::StyleKit::highlightBlue()) : red;
        // On the disc, left and right of the mark and below its dot.
        for (const QPoint p : {at(side, 0.2, 0.5), at(side, 0.8, 0.5), at(side, 0.5, 0.1)})
            EXPECT_LE(distance(shown.pixel(p), disc), 12) << what << " at " << p.x() << "," << p.y();
        // The mark's bar and dot, and the square's corner outside the disc, show what is behind.
        for (const QPoint p : {at(side, 0.5, 0.65), at(side, 0.5, 0.24), QPoint(0, 0)})
            EXPECT_LT(distance(shown.pixel(p), behind), distance(shown.pixel(p), disc))
                << what << " at " << p.x() << "," << p.y();
    }
}

TEST(AlertButton, AReaderFindsAButtonNamedForTheFailureThatAClickAndTheKeyboardPress)
{
    Testing::offscreenApplication();
    applyLook(Appearance::Dark, false);
    QWidget window;
    auto* button = new AlertButton(QStringLiteral("The search could not start"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(button->size(), QSize(16, 16));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "The search could not start");
    EXPECT_EQ(button->toolTip().toStdString(), "The search could not start");
    int presses = 0;
    QObject::connect(button, &QAbstractButton::clicked, button, [&] { ++presses; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
}

}  // namespace TestFile_ui_AlertButtonTest
