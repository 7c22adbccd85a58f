// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A header panel on the flat background view whose help button shows only while the pointer is
// over the panel (over its other controls too). The pointer is tested again after a resize, a
// move, a show or a relayout, so the button is right after scrolling without a pointer move; a
// help button that has gone is left alone; one whose help popup is open stays until the popup
// closes. Main thread.

#include "ui/controls/HoverShownButton.h"
#include "ui/controls/ViewWithBackground.h"

namespace Corvelane::Ui {

class HeaderView final : public ViewWithBackground {
public:
    explicit HeaderView(QWidget* parent = nullptr);

    QWidget* helpButton() const { return m_help.button(); }
    void setHelpButton(QWidget* button);
    bool pointerInside() const { return m_help.inside(); }

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool pointerOver() const;

    HoverShownButton m_help;
};

}  // namespace Corvelane::Ui
