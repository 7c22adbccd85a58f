#pragma once
// A header panel on the flat background view whose help button shows only while the pointer is
// over the panel (over its other controls too). The pointer is tested again after a resize, a
// move, a show or a relayout, so the button is right after scrolling without a pointer move; a
// help button that has gone is left alone. Main thread.

#include "ui/controls/ViewWithBackground.h"

#include <QPointer>

namespace Corvelane::Ui {

class HeaderView final : public ViewWithBackground {
public:
    explicit HeaderView(QWidget* parent = nullptr);

    QWidget* helpButton() const { return m_helpButton; }
    void setHelpButton(QWidget* button);
    bool pointerInside() const { return m_inside; }

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void retestPointer();
    void setInside(bool on);

    QPointer<QWidget> m_helpButton;
    bool m_inside = false;
};

}  // namespace Corvelane::Ui
