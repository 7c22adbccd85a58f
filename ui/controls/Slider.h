// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A horizontal slider of double values (the position slider's frames go far beyond an int):
// a bar and a knob whose rectangles and drawing its kinds override. A press on the bar moves
// the value under the pointer and a drag follows it; `valueChanged` runs at each move,
// `trackingEnded` once at the release with the value there (the one seek of a drag). While the
// user drags, values set from outside are ignored. A maximum below the minimum (the transport's
// −1 for what cannot seek) takes no press. A slider given the keyboard (a focus policy) steps
// with the arrows, Page Up and Page Down, Home and End, each step a whole move (`trackingEnded`
// once). A screen reader reads it as a slider with `valueText` of its value. Main thread.

#include "artwork/draw/Geometry.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/View.h"

#include <QString>

#include <functional>

namespace Corvelane::Ui {

class Slider : public View, public AccessibleValue {
public:
    explicit Slider(QWidget* parent = nullptr);
    ~Slider() override;

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double doubleValue() const { return m_value; }
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    // Limited to the range when the range is not empty; ignored while the user drags.
    void setDoubleValue(double value);
    bool isTracking() const { return m_tracking; }
    // Whether a press can move the value: enabled and a range that is not reversed.
    bool takesPointer() const;

    std::function<void(double)> valueChanged;
    std::function<void(double)> trackingEnded;
    // What a reader says of a value; unset, the value's place in the range in percent.
    std::function<QString(double)> valueText;
    // The value in the words a listener hears in place of its number; unset, `valueText`'s.
    std::function<QString(double)> valueWords;
    // One arrow key's step; unset, a hundredth of the range. Page Up and Down go ten steps.
    double keyStep = 0;

    double accessibleValue() const override { return m_value; }
    double accessibleMinimum() const override { return m_minimum; }
    double accessibleMaximum() const override { return m_maximum; }
    double accessibleStep() const override { return m_step(); }
    void setAccessibleValue(double value) override;
    QString accessibleValueText() const override;
    QString accessibleValueWords() const override;

    // In the view's y-up points.
    virtual Artwork::Rect barRect() const;
    virtual Artwork::Rect knobRect() const;
    QSize sizeHint() const override { return {160, 20}; }

protected:
    virtual void drawBar(QPainter& painter, const Artwork::Rect& bar) = 0;
    virtual void drawKnob(QPainter& painter, const Artwork::Rect& knob) = 0;
    // The value for a pointer at `x` (view points).
    virtual double valueAtX(double x) const;
    // The user changed the value (a drag step, the wheel): stores it and runs valueChanged.
    void userSetValue(double value);

    void drawView(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double limited(double value) const;
    double m_step() const;

    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    bool m_tracking = false;
};

}  // namespace Corvelane::Ui
