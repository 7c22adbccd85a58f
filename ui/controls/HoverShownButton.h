// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A button shown only while the pointer is over a region of the view that holds it (a settings
// box's header band, a header panel). The holder tells it where the pointer is after every event
// that may put the region under a resting pointer or take it away, and after each move of the
// pointer; a button that has gone is left alone. A help button whose popup is open stays while
// the popup does (hiding it would close the popup the user is reading); once the popup closes the
// button follows the pointer again. Main thread.

#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;

namespace Corvelane::Ui {

class HoverShownButton {
public:
    HoverShownButton() = default;
    ~HoverShownButton();
    HoverShownButton(const HoverShownButton&) = delete;
    HoverShownButton& operator=(const HoverShownButton&) = delete;

    QWidget* button() const { return m_button; }
    // Shown or hidden at once as `inside` says; `pointerInside` is asked again when the button's
    // help popup closes.
    void setButton(QWidget* button, bool inside, std::function<bool()> pointerInside = {});
    bool inside() const { return m_inside; }
    void setInside(bool on);
    // The button shows while the pointer is inside, or while its help popup is open.
    bool shown() const;
    // An enter, a leave, a resize, a move, a show, a hide or a relayout of the holder: no pointer
    // move comes with them, yet the pointer may now be over the region or off it.
    static bool mayMoveRegion(const QEvent& event);

private:
    void m_apply();

    QPointer<QWidget> m_button;
    bool m_inside = false;
    std::function<bool()> m_pointerInside;
};

}  // namespace Corvelane::Ui
