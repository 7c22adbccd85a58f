// SPDX-License-Identifier: GPL-3.0-or-later
// The transport's sliders under Qt's offscreen platform: the position slider's knob, waveform
// columns and plain-bar fills, a drag that seeks once at its release; the volume slider's wheel,
// bar and knob; the rotating knob's turn across the ±180° line; and screenshots of each at
// device pixel ratio 1 and 2, written for a person to look at.

#include "presenters/theme/Palette.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/SliderGeometry.h"
#include "ui/controls/VolumeControls.h"
#include "ui/controls/VolumeSettingsDisplay.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_TransportSlidersTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Theme::Colour;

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

class TransportSliders : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        applyLook(Appearance::Dark, false);
    }
    void TearDown() override { applyLook(Appearance::Dark, false); }
};

// A waveform whose values rise from -1 to 1 across the track, {min, max} in each pair.
std::shared_ptr<const WaveformPairs> rampWaveform()
{
    auto table = std::make_shared<WaveformPairs>();
    for (int i = 0; i < 10000; ++i) {
        const double v = std::sin(i / 80.0) * (0.2 + 0.8 * i / 10000.0);
        table->emplace_back(-std::fabs(v) * 0.7, std::fabs(v));
    }
    return table;
}

QImage render(QWidget& widget, double ratio)
{
    QImage image(QSize(int(widget.width() * ratio), int(widget.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(qColor(Colour::transportBackground));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void saveShot(const QImage& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
}

void press(QWidget& w, Qt::MouseButton button, QPointF at, QEvent::Type type)
{
    QMouseEvent event(type, at, w.mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void wheel(QWidget& w, int angleY, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    QWheelEvent event(at, w.mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&w, &event);
}

}  // namespace

TEST_F(TransportSliders, TheKnobsRightEdgeSitsOnThePositionAndNeverLeftOfTheBar)
{
    PositionSlider slider;
    slider.resize(400, 20);
    const double length = 1323000;  // 30 s at 44.1 kHz
    slider.setMaximum(length);
    const struct {
        double value;
        double x;
    } cases[] = {
        {0, 0},                                       // the start: at the bar's left edge
        {1, 0},                                       // one frame in: still not left of the bar
        {length - 1, 400 * (length - 1) / length - 4}, // the right edge just before the end
        {length, 396},                                // the end: right edge on the bar's end
    };
    for (const auto& c : cases) {
        slider.setDoubleValue(c.value);
        const Artwork::Rect k = slider.knobRect();
        EXPECT_DOUBLE_EQ(k.x, c.x) << c.value;
        EXPECT_EQ(k.width, 4);
        EXPECT_EQ(k.height, 10) << "half the height";
        EXPECT_EQ(k.y, 5) << "centred";
    }
    // No track: the knob stays at the left, whatever the value asks.
    EXPECT_EQ(positionKnobRect({0, 0, 400, 20}, {0, 0, 400, 20}, 50, 0, 0).x, 0);
}

TEST_F(TransportSliders, TheWaveformHasOneColumnPerDevicePixelAndItsEnvelopeIncludesZero)
{
    const auto wave = rampWaveform();
    for (const double ratio : {1.0, 2.0}) {
        PositionSlider slider;
        slider.resize(1000, 24);
        slider.setMaximum(1000);
        slider.setDoubleValue(250);
        slider.setWaveform(wave);
        slider.setDisplayWaveform(true);
        render(slider, ratio);
        EXPECT_EQ(slider.preparedScale(), ratio);
        EXPECT_EQ(slider.preparedColumns().size(), std::size_t(2 * 1000 * ratio)) << ratio;
        EXPECT_EQ(waveformSpan(slider.preparedColumns().size() / 2, 1000, ratio, 250, 0, 1000),
                  (WaveformSpan{std::size_t(250 * ratio), std::size_t(1000 * ratio)}));
    }
    // All values at or above 0: every column runs from the middle line upwards.
    const WaveformPairs positive(10000, {0.25, 0.5});
    const auto columns = waveformColumns(positive, {0, 0, 100, 20}, 1, 10, false);
    ASSERT_EQ(columns.size(), 200u);
    for (std::size_t k = 0; k < 100; ++k) {
        EXPECT_EQ(columns[2 * k], 10) << k;
        EXPECT_EQ(columns[2 * k + 1], 15) << k;
    }
    // A short table: the slices past its end are empty, at the middle line.
    const WaveformPairs shortTable(10, {-1, 1});
    const auto tail = waveformColumns(shortTable, {0, 0, 10, 20}, 1, 10, true);
    EXPECT_EQ(tail[0], 0) << "flipped: the top is the maximum";
    EXPECT_EQ(tail[1], 20);
    EXPECT_EQ(tail[18], 10);
    EXPECT_EQ(tail[19], 10);
    EXPECT_TRUE(waveformColumns(positive, {0, 0, 100, 20}, 0, 10, false).empty()) << "no backing scale";
}

TEST_F(TransportSliders, ThePlainBarFillsFollowTheLoadStatus)
{
    const Artwork::Rect r{0, 0, 100, 9};  // the bar's band: y 3 to 6
    const auto at = [](double a, double b, Colour c, double alpha = 1) {
        return BarFill{{a, 3, b - a, 3}, c, alpha};
    };
    const Colour played = Colour::transportPlayedBar, loaded = Colour::transportLoadedBar;
    const struct {
        const char* name;
        double value, maximum;
        PositionLoadStatus status;
        Colour leftEnd;
        std::vector<BarFill> fills;
    } cases[] = {
        {"no track", 0, 0, {}, Colour::transportPositionBarFrame, {}},
        {"no track, a value", 10, 0, {}, Colour::transportPlayPosition, {}},
        {"complete with end 0", 25, 100, {{{0, 0, true}, {}}}, Colour::transportPlayPosition,
         {at(0, 100, loaded), at(0, 25, played)}},
        {"buffer from 0 to the length", 30, 100, {{{0, 100, false}, {}}}, Colour::transportPlayPosition,
         {at(0, 30, played, 0.4), at(30, 100, loaded), at(0, 30, played)}},
        {"a buffer after a seek", 20, 100, {{{50, 80, false}, {}}}, Colour::transportPlayPosition,
         {at(0, 20, played, 0.4), at(50, 80, loaded)}},
        {"past the buffer's end", 90, 100, {{{10, 60, true}, {}}}, Colour::transportPlayPosition,
         {at(0, 90, played, 0.4), at(10, 60, played)}},
        {"both buffers", 40, 100, {{{0, 50, true}, {60, 100, false}}}, Colour::transportPlayPosition,
         {at(0, 40, played, 0.4), at(40, 50, loaded), at(0, 40, played), at(60, 100, loaded)}},
        {"value 0", 0, 100, {{{0, 50, false}, {}}}, Colour::transportPositionBarFrame,
         {at(0, 0, played, 0.4), at(0, 50, loaded)}},
    };
    for (const auto& c : cases) {
        const PlainBar bar = plainPositionBar(r, c.value, c.maximum, c.status);
        EXPECT_EQ(bar.leftEnd, c.leftEnd) << c.name;
        EXPECT_EQ(bar.fills, c.fills) << c.name;
    }
}

TEST_F(TransportSliders, ADragMovesTheKnobAndSeeksOnceAtTheRelease)
{
    PositionSlider slider;
    slider.resize(200, 20);
    slider.setMaximum(2000);
    std::vector<double> moves, ends;
    slider.valueChanged = [&](double v) { moves.push_back(v); };
    slider.trackingEnded = [&](double v) { ends.push_back(v); };
    press(slider, Qt::LeftButton, {20, 10}, QEvent::MouseButtonPress);
    // The player's position arriving meanwhile does not pull the knob back.
    slider.setDoubleValue(5);
    press(slider, Qt::LeftButton, {100, 10}, QEvent::MouseMove);
    press(slider, Qt::LeftButton, {150, 10}, QEvent::MouseButtonRelease);
    EXPECT_EQ(moves, (std::vector<double>{200, 1000}));
    EXPECT_EQ(ends, (std::vector<double>{1500}));
    EXPECT_EQ(slider.doubleValue(), 1500);
    slider.setDoubleValue(1600);
    EXPECT_EQ(slider.doubleValue(), 1600) << "after the release the player's position shows again";
    // What cannot seek takes no press.
    slider.setMaximum(-1);
    press(slider, Qt::LeftButton, {20, 10}, QEvent::MouseButtonPress);
    press(slider, Qt::LeftButton, {20, 10}, QEvent::MouseButtonRelease);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(TransportSliders, TheKnobShowsWhileThePointerIsOver)
{
    PositionSlider slider;
    slider.resize(200, 20);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&slider, &enter);
    EXPECT_TRUE(slider.displayKnob());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider, &leave);
    EXPECT_FALSE(slider.displayKnob());
    slider.setEnabled(false);
    QApplication::sendEvent(&slider, &enter);
    EXPECT_FALSE(slider.displayKnob()) << "a disabled slider shows none";
}

TEST_F(TransportSliders, CopyingTheLoadStatusSharesTheWaveform)
{
    PositionSlider a, b;
    const auto wave = rampWaveform();
    const PositionLoadStatus status{{{0, 500, true}, {600, 900, false}}};
    a.displayLoadStatus(status, 900);
    a.setWaveform(wave);
    a.copyLoadStatusTo(b);
    EXPECT_EQ(b.loadStatus(), status);
    EXPECT_EQ(b.waveform().get(), wave.get());
}

TEST_F(TransportSliders, TheWheelStepsTheVolume)
{
    const struct {
        int angle;
        Qt::KeyboardModifiers modifiers;
        double from, to;
    } cases[] = {
        {120, Qt::NoModifier, 0.5, 0.55},                               // one notch away from the user: up
        {-120, Qt::NoModifier, 0.5, 0.45},                              // one notch towards the user: down
        {-600, Qt::NoModifier, 0.5, 0.4},                               // five notches: limited to 2 steps
        {60, Qt::NoModifier, 0.5, 0.525},                               // half a notch: half a step
        {120, Qt::ControlModifier, 0.5, 0.505},                         // Control alone: the fine step
        {120, Qt::MetaModifier, 0.5, 0.505},                            // Meta alone: the fine step
        {120, Qt::ControlModifier | Qt::ShiftModifier, 0.5, 0.55},      // Control and Shift: the normal step
        {120, Qt::ControlModifier | Qt::KeypadModifier, 0.5, 0.505},    // the keypad bit is not a key held
        {120, Qt::NoModifier, 1.0, 1.0},                                // at the maximum: stays there
        {-240, Qt::NoModifier, 0.02, 0.0},                              // at the minimum: stays there
    };
    for (const auto& c : cases) {
        VolumeSlider slider;
        slider.resize(80, 20);
        slider.setDoubleValue(c.from);
        int actions = 0;
        slider.valueChanged = [&](double) { ++actions; };
        wheel(slider, c.angle, c.modifiers);
        EXPECT_NEAR(slider.doubleValue(), c.to, 1e-12) << c.angle << " " << c.modifiers.toInt() << " from " << c.from;
        EXPECT_EQ(actions, 1) << "the action is sent at the ends of the range too";
    }
}

TEST_F(TransportSliders, TheVolumeBarFollowsTheBarValueWithinTheRange)
{
    // The fill's width of a 100-point bar; an empty range, a value outside it and a minimum
    // that is not 0 neither divide by zero nor overrun the bar.
    const struct {
        double barValue, minimum, maximum, width;
    } cases[] = {
        {0.5, 0, 1, 50}, {0, 0, 1, 0}, {1, 0, 1, 100}, {0.5, 0, 0, 0},  {2, 0, 1, 100},
        {-1, 0, 1, 0},   {0.75, 0.5, 1, 50}, {NAN, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeBarFill(100, c.barValue, c.minimum, c.maximum), c.width)
            << c.barValue << " in " << c.minimum << ".." << c.maximum;
    EXPECT_EQ(volumeBarRect({0, 0, 80, 20}), (Artwork::Rect{0, 8.5, 80, 3}));
    EXPECT_EQ(volumeKnobRect({0, 8.5, 80, 3}, 0.5, 0, 1), (Artwork::Rect{30, 5, 10, 10}));
    EXPECT_EQ(volumeKnobRect({0, 8.5, 80, 3}, 0.05, 0, 1), (Artwork::Rect{0, 5, 10, 10}));
    // The bar and the knob are independent; a disabled slider draws no knob.
    VolumeSlider slider;
    slider.resize(80, 20);
    slider.setDoubleValue(1);
    slider.setBarValue(0.5);
    const QImage on = render(slider, 1);
    EXPECT_EQ(on.pixelColor(20, 10), qColor(Colour::transportPlayedBar)) << "filled to the bar value";
    EXPECT_NE(on.pixelColor(60, 10), qColor(Colour::transportPlayedBar));
    EXPECT_EQ(on.pixelColor(75, 10), qColor(Colour::transportText)) << "the knob at the slider value";
    slider.setEnabled(false);
    const QImage off = render(slider, 1);
    EXPECT_EQ(off.pixelColor(20, 10), qColor(Colour::transportDisabledText));
    EXPECT_NE(off.pixelColor(75, 10), qColor(Colour::transportText));
}

TEST_F(TransportSliders, TheKnobTurnsSmoothlyAcrossTheNineOClockLine)
{
    // Angles clockwise from 3 o'clock, y up: straight down is 90, left 180, up 270 (−90).
    const struct {
        Artwork::Point pointer;
        double angle;
    } angles[] = {{{10, 1e-9}, 0}, {{10, 0}, 360}, {{0, -10}, 90}, {{-10, 0}, 180}, {{0, 10}, -90}, {{-10, 1e-9}, -180}};
    for (const auto& a : angles) EXPECT_NEAR(pointerAngleDegrees(a.pointer, {0, 0}), a.angle, 1e-6);

    // A turn from just below 9 o'clock to just above it and back: the angle jumps from about
    // 179 to about −179, the value moves by 2/300 and back, not by 358/300.
    const auto around = [](double degreesClockwise) {
        const double r = degreesClockwise * M_PI / 180;
        return Artwork::Point{100 * std::cos(r), -100 * std::sin(r)};
    };
    KnobTurn turn;
    turn.begin(around(179), {0, 0}, 0.5);
    const struct {
        double degrees, value;
    } steps[] = {{181, 0.5 + 2.0 / 300}, {185, 0.5 + 6.0 / 300}, {179, 0.5}, {170, 0.5 - 9.0 / 300},
                 {181 + 150, 1.0}, {181 + 300, 1.0}};
    for (const auto& s : steps) EXPECT_NEAR(turn.drag(around(s.degrees), 0, 1), s.value, 1e-9) << s.degrees;
    // The rotation of the picture: 60° at the minimum, −240° at the maximum.
    EXPECT_EQ(knobRotationDegrees(0, 0, 1), 60);
    EXPECT_EQ(knobRotationDegrees(0.5, 0, 1), -90);
    EXPECT_EQ(knobRotationDegrees(1, 0, 1), -240);
}

TEST_F(TransportSliders, TheRotatingKnobTellsItsReceiverOnlyWhenTheValueChangesAndStepsWithTheWheel)
{
    RotatingKnob knob;
    knob.resize(48, 48);
    knob.setDoubleValue(0.5);
    std::vector<float> told;
    knob.knobTurned = [&](float v) { told.push_back(v); };
    // From 6 o'clock (90°) to 9 o'clock (180°): +90/300.
    press(knob, Qt::LeftButton, {24, 44}, QEvent::MouseButtonPress);
    press(knob, Qt::LeftButton, {4, 24}, QEvent::MouseMove);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NEAR(told[0], 0.8f, 1e-6);
    press(knob, Qt::LeftButton, {4, 24}, QEvent::MouseMove);
    EXPECT_EQ(told.size(), 1u) << "no change, nothing sent";
    press(knob, Qt::LeftButton, {4, 24}, QEvent::MouseButtonRelease);
    // A notch away from the user turns it up.
    wheel(knob, 120, Qt::NoModifier);
    EXPECT_NEAR(knob.doubleValue(), 0.85, 1e-6);
}

TEST_F(TransportSliders, ScreenshotsOfTheSlidersAtRatiosOneAndTwo)
{
    const auto wave = rampWaveform();
    QPixmap knobImage(96, 96);
    knobImage.fill(Qt::transparent);
    {
        QPainter p(&knobImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(90, 90, 96));
        p.setPen(QPen(QColor(200, 200, 210), 3));
        p.drawEllipse(QRectF(4, 4, 88, 88));
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(48, 48), QPointF(48, 12));
    }
    for (const bool dark : {true, false}) {
        applyLook(dark ? Appearance::Dark : Appearance::Light, false);
        const std::string theme = dark ? "dark" : "light";
        for (const double ratio : {1.0, 2.0}) {
            const std::string suffix = "-" + theme + "@" + std::to_string(int(ratio)) + "x.png";
            const struct {
                const char* name;
                PositionLoadStatus status;
                bool waveform;
            } states[] = {{"unloaded", {}, false},
                          {"half-loaded", {{{0, 661500, false}, {}}}, false},
                          {"playing-waveform", {{{0, 1323000, true}, {}}}, true}};
            for (const auto& s : states) {
                PositionSlider slider;
                slider.resize(400, 24);
                slider.setMaximum(1323000);
                slider.setDoubleValue(s.waveform ? 500000 : 300000);
                slider.displayLoadStatus(s.status, 1323000);
                slider.setWaveform(wave);
                slider.setDisplayWaveform(s.waveform);
                slider.setDisplayKnob(true);
                saveShot(render(slider, ratio), std::string("controls-position-") + s.name + suffix);
            }
            for (const double value : {0.0, 0.5, 1.0}) {
                RotatingKnob knob;
                knob.resize(48, 48);
                knob.setKnobImage(knobImage);
                knob.setDoubleValue(value);
                saveShot(render(knob, ratio), "controls-volume-knob-" + std::to_string(int(value * 100)) + suffix);
            }
            VolumeSlider volume;
            volume.resize(80, 20);
            volume.setDoubleValue(0.7);
            volume.setBarValue(0.7);
            saveShot(render(volume, ratio), "controls-volume-slider" + suffix);
        }
    }
}

TEST(VolumeSettingsDisplay, TheRunningOutputLocksEveryControlAndTheStepFollowsTheSeparator)
{
    const VolumeSettingsState state{2, true, true, 80, 0.5};
    const struct {
        bool running;
        bool available;
        int priority;
        bool enabled, softwareEnabled;
    } cases[] = {
        {true, true, 1, false, false},    // locked: the warning takes its room
        {false, true, 990, true, true},   // stopped: all enabled again
        {false, false, 990, true, false}, // no software volume on this device, even while stopped
    };
    for (const auto& c : cases) {
        VolumeSettingsState s = state;
        s.softwareVolumeAvailable = c.available;
        const VolumeSettingsDisplay d = volumeSettingsDisplay(s, c.running, ".");
        EXPECT_EQ(d.noWarningPriority, c.priority);
        EXPECT_EQ(d.warningText.empty(), !c.running);
        EXPECT_EQ(d.levellingEnabled, c.enabled);
        EXPECT_EQ(d.stepButtonsEnabled, c.enabled);
        EXPECT_EQ(d.maxLevelEnabled, c.enabled);
        EXPECT_EQ(d.softwareSwitchEnabled, c.softwareEnabled);
        EXPECT_EQ(d.levellingItem, 2) << "the values show while locked too";
        EXPECT_EQ(d.maxLevel, 80);
        EXPECT_TRUE(d.softwareSwitchOn);
    }
    EXPECT_EQ(volumeStepText(0.5, "."), "0.5dB");
    EXPECT_EQ(volumeStepText(0.5, ","), "0,5dB");
    EXPECT_EQ(volumeStepText(1.25, "."), "1.2dB");
    EXPECT_EQ(volumeStepText(NAN, "."), "0.0dB");
}

}  // namespace TestFile_ui_TransportSlidersTest
