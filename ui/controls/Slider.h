#pragma once
// A horizontal slider of double values (the position slider's frames go far beyond an int):
// a bar and a knob whose rectangles and drawing its kinds override. A press on the bar moves
// the value under the pointer and a drag follows it; `valueChanged` runs at each move,
// `trackingEnded` once at the release with the value there (the one seek of a drag). While the
// user drags, values set from outside are ignored. A maximum below the minimum (the transport's
// −1 for what cannot seek) takes no press. Main thread.

#include "artwork/draw/Geometry.h"
#include "ui/kit/View.h"

#include <functional>

namespace Corvelane::Ui {

class Slider : public View {
public:
    explicit Slider(QWidget* parent = nullptr);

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

private:
    double limited(double value) const;

    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    bool m_tracking = false;
};

}  // namespace Corvelane::Ui
