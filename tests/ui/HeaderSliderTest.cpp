// SPDX-License-Identifier: GPL-3.0-or-later
// The header's zoom slider under Qt's offscreen platform: the knob at the start, the middle and
// the end of the range, and where the slider draws its track and knob.

#include "presenters/theme/Palette.h"
#include "ui/controls/HeaderSlider.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstdlib>

namespace TestFile_ui_HeaderSliderTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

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

}  // namespace

TEST(HeaderSliderKnob, ItsRightEdgeFollowsTheValueAndNeverLeavesTheLeftEnd)
{
    const Artwork::Rect bar{0, 0, 120, 25};
    const struct {
        double value, minimum, maximum, x;
    } cases[] = {
        {0, 0, 1, 0}, {0.5, 0, 1, 50}, {1, 0, 1, 110}, {0.05, 0, 1, 0}, {600, 100, 1100, 50}, {3, 5, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headerSliderKnob(bar, c.value, c.minimum, c.maximum), (Artwork::Rect{c.x, 9.5, 10, 10}))
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(HeaderSliderValueAt, TheBarPositionMapsBackToTheValueWithinTheRange)
{
    const Artwork::Rect bar{0, 0, 120, 25};
    const struct {
        double x, minimum, maximum, value;
    } cases[] = {
        {60, 100, 1100, 600}, {0, 100, 1100, 100}, {120, 100, 1100, 1100}, {-30, 100, 1100, 100}, {500, 0, 1, 1}, {40, 5, 5, 5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(headerSliderValueAt(bar, c.x, c.minimum, c.maximum), c.value) << c.x;
}

// The left button on the knob as drawn: the value follows the pointer from where the knob was
// taken, the way the pointer moved, and the release ends the gesture once.
TEST(HeaderSliderDrag, TheLeftButtonOnTheDrawnKnobMovesTheValueWithThePointer)
{
    application();
    HeaderSlider slider;
    slider.setRange(100, 1100);
    slider.resize(120, 33);
    slider.setValue(600);
    int released = 0;
    QObject::connect(&slider, &QSlider::sliderReleased, [&released] { ++released; });
    const auto send = [&slider](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 16), slider.mapToGlobal(QPointF(x, 16)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    };
    // The knob spans x 50 to 60; taken at 55, 5 points left of the value's position.
    send(QEvent::MouseButtonPress, 55, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 600) << "a press on the knob leaves the value";
    send(QEvent::MouseMove, 85, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 850);
    send(QEvent::MouseMove, 25, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 350);
    send(QEvent::MouseButtonRelease, 25, Qt::NoButton);
    EXPECT_EQ(slider.value(), 350);
    EXPECT_EQ(released, 1);
    // Beside the knob, the value jumps under the pointer.
    send(QEvent::MouseButtonPress, 108, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 108, Qt::NoButton);
    EXPECT_EQ(slider.value(), 1000);
}

TEST(HeaderSliderPaint, TheTrackIsTheArtworkBandAndTheKnobIsFilledWithTheHeaderColour)
{
    application();
    applyLook(Appearance::Light, false);
    HeaderSlider slider;
    slider.setRange(0, 1000);
    slider.resize(120, 33);
    slider.setValue(1000);
    {
        StyleKitRecorder recorder;
        slider.grab();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].drawing, "drawHeaderZoomSliderBg");
        EXPECT_EQ(recorder.calls[0].frame, (Artwork::Rect{0, 4, 120, 25}));
        EXPECT_EQ(recorder.calls[0].flags, (Artwork::Flags{false, true, false, false}));
    }
    // The knob spans x 110 to 120 and, y-up, 13 to 23 of 33: rows 10 to 20 down.
    const QImage image = slider.grab().toImage();
    EXPECT_EQ(image.pixelColor(115, 15), qColor(Theme::Colour::headerBarBg));
    EXPECT_NE(image.pixelColor(5, 15), qColor(Theme::Colour::headerBarBg)) << "no knob at the left end";
    applyLook(Appearance::Dark, false);
}

}  // namespace TestFile_ui_HeaderSliderTest
