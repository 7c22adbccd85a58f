#pragma once
// A button shown only while the pointer is over a region of the view that holds it (a settings
// box's header band, a header panel). The holder tells it where the pointer is after every event
// that may put the region under a resting pointer or take it away, and after each move of the
// pointer; a button that has gone is left alone. Main thread.

#include <QPointer>
#include <QWidget>

class QEvent;

namespace Corvelane::Ui {

class HoverShownButton {
public:
    QWidget* button() const { return m_button; }
    // Shown or hidden at once as `inside` says.
    void setButton(QWidget* button, bool inside);
    bool inside() const { return m_inside; }
    void setInside(bool on);
    // An enter, a leave, a resize, a move, a show, a hide or a relayout of the holder: no pointer
    // move comes with them, yet the pointer may now be over the region or off it.
    static bool mayMoveRegion(const QEvent& event);

private:
    QPointer<QWidget> m_button;
    bool m_inside = false;
};

}  // namespace Corvelane::Ui
