// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small controls drawn from paths and text in the theme's colours rather than from the artwork:
// the text-size choice of the general settings ("Aa" in a ring), a framed text button, a check
// box, a borderless inline text button and the bullet of the product tour's menu. Main thread.

#include "ui/kit/Button.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QFont>

namespace Corvelane::Ui {

// The ring and text colour of the choice rings (this one and the theme swatch): text while held
// down, else controlHighlighted when on, else control.
QColor choiceRingColour(bool highlighted, int state);

class LargeFontSelectButton final : public Button {
public:
    explicit LargeFontSelectButton(QWidget* parent = nullptr);
    bool large() const { return m_large; }
    // Repaints only when the value changes.
    void setLarge(bool on);
    // "Aa" in the regular face at 24 points for the large choice, 16 for the normal one.
    QFont sampleFont() const;
    QSizeF intrinsicSize() const override { return {50, 50}; }

protected:
    void drawButton(QPainter& painter) override;

private:
    bool m_large = false;
};

// A title in a small rounded frame; drawn y-down.
class ButtonInEllipse final : public Button {
public:
    explicit ButtonInEllipse(const QString& title = {}, QWidget* parent = nullptr);
    QColor frameColour() const;
    QSizeF intrinsicSize() const override { return {20, 20}; }

protected:
    void drawButton(QPainter& painter) override;
};

// A 10-point box at the left edge and the title from x = 18: filled controlHighlighted when on and
// controlDisabled when off; disabled, outlined and filled with the half blend when on.
class CheckButton final : public Button {
public:
    explicit CheckButton(const QString& title = {}, QWidget* parent = nullptr);
    QRectF boxRect() const;  // y-up
    QColor boxFill() const;
    bool boxOutlined() const { return !isEnabled(); }
    // 18 by 10 without a title; else the wider of text + 18 and the text's height, by its height.
    QSizeF intrinsicSize() const override;
    // The title as drawn in the room right of the box: its last visible line cut with "…".
    QString shownTitle() const;

protected:
    void drawButton(QPainter& painter) override;
};

// A title alone, centred, in the artwork's highlight blue while held down, white (dark theme) or
// the artwork's white text colour (light) when enabled, the artwork's label colour when disabled.
class InlineButton final : public Button {
public:
    explicit InlineButton(const QString& title = {}, QWidget* parent = nullptr);
    QColor titleColour() const;
    QSizeF intrinsicSize() const override;

protected:
    void drawButton(QPainter& painter) override;
};

class TourMenuBullet final : public View {
public:
    explicit TourMenuBullet(QWidget* parent = nullptr) : View(parent) {}
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool on);  // always repaints

protected:
    void drawView(QPainter& painter) override;

private:
    bool m_highlighted = false;
};

}  // namespace Corvelane::Ui
