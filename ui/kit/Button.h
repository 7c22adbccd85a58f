// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of the interface's own buttons: a QAbstractButton that paints in y-up points like a
// View, with the state a drawn control needs (highlighted is held down, state 1 on, 0 off, -1
// mixed), a tag, a callable action run on every click, the hover it keeps by enter and leave
// (tested again after a resize or a move, when the pointer may be over it without an enter), and
// an intrinsic size and first baseline for layouts. A FaceButton draws the artwork its face
// selector chooses for that state.

#include "artwork/stylekit/FaceSelectors.h"
#include "ui/kit/View.h"

#include <QAbstractButton>

#include <functional>

namespace Corvelane::Ui {

enum class ButtonType { momentaryPush, pushOnPushOff };

class Button : public QAbstractButton, public ThemeFollower {
public:
    explicit Button(ButtonType type = ButtonType::momentaryPush, QWidget* parent = nullptr);

    ButtonType buttonType() const { return m_type; }
    bool isHighlighted() const { return isDown(); }
    // 1 on, 0 off, -1 mixed (a mixed button shows off in checkable terms).
    int state() const;
    void setState(int state);
    bool isHovered() const { return m_hovered; }

    int tag = 0;
    // Run after the toolkit's clicked signal, with the button.
    std::function<void(Button&)> action;

    // The size the button wants at the current font; the layouts' size hint.
    virtual QSizeF intrinsicSize() const { return {22, 22}; }
    // The first baseline from the top edge (y-down), for aligning with labels.
    virtual double firstBaseline() const { return intrinsicSize().height(); }

    void reloadTheme() override { update(); }
    QSize sizeHint() const override;

protected:
    // Paints in y-up points with the painter set up.
    virtual void drawButton(QPainter& painter) = 0;
    virtual void hoverChanged() { update(); }

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Whether the pointer is over the button now, without waiting for an enter or a leave.
    void retestHover();

private:
    void setHovered(bool on);

    ButtonType m_type;
    bool m_mixed = false;
    bool m_hovered = false;
};

// The bounds of a widget in its own y-up points.
Artwork::Rect boundsOf(const QWidget& widget);

// A button drawn from the artwork: `face` chooses the drawing, frame and flags from the button's
// bounds and state; it is called at every paint, so a theme switch shows at the next one.
class FaceButton : public Button {
public:
    using FaceChooser = std::function<std::optional<Artwork::Face>(const Button& button, const Artwork::Rect& bounds)>;
    FaceButton(ButtonType type, FaceChooser face, QSizeF size, QWidget* parent = nullptr);

    QSizeF intrinsicSize() const override { return m_size; }
    std::optional<Artwork::Face> currentFace() const;

protected:
    void drawButton(QPainter& painter) override;

private:
    FaceChooser m_face;
    QSizeF m_size;
};

}  // namespace Corvelane::Ui
