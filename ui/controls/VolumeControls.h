// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volume slider of the transport bar and the rotating knob built on it. The slider carries a
// second value, the bar value: its knob shows the slider value and its thin bar is filled up to
// the bar value, and it steps with the wheel. The knob is a picture the user turns by dragging
// round its centre, 300° from the minimum to the maximum; it tells its receiver, not the slider's
// callbacks, and a drag changes the value by 1/300 a degree whatever the range. Main thread.

#include "ui/controls/SliderGeometry.h"
#include "ui/controls/Slider.h"

#include <QPixmap>

#include <functional>

namespace Corvelane::Ui {

// The wheel's fine step: Control (Command's key here) or Meta held alone.
bool volumeFineStep(Qt::KeyboardModifiers modifiers);

class VolumeSlider : public Slider {
public:
    explicit VolumeSlider(QWidget* parent = nullptr);

    double barValue() const { return m_barValue; }
    void setBarValue(double value);

    Artwork::Rect barRect() const override;
    Artwork::Rect knobRect() const override;
    QSize sizeHint() const override { return {80, 20}; }

protected:
    void drawBar(QPainter& painter, const Artwork::Rect& bar) override;
    void drawKnob(QPainter& painter, const Artwork::Rect& knob) override;
    // Steps the value and runs valueChanged, at the ends of the range too.
    void wheelEvent(QWheelEvent* event) override;

private:
    double m_barValue = 0;
};

class RotatingKnob final : public VolumeSlider {
public:
    explicit RotatingKnob(QWidget* parent = nullptr);

    void setKnobImage(const QPixmap& image);
    const QPixmap& knobImage() const { return m_knobImage; }
    // The receiver of the turns, with the new value.
    std::function<void(float)> knobTurned;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void drawView(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Artwork::Point centreOnScreen() const;

    QPixmap m_knobImage;
    KnobTurn m_turn;
    bool m_turning = false;
};

}  // namespace Corvelane::Ui
