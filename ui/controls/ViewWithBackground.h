// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The flat containers of the interface. A ViewWithBackground fills its bounds (or a shape with
// corners of radius 6) with one colour, a theme colour read at each paint or a fixed one; it can
// take the keyboard away from the window when clicked, and in a field being edited inside it
// Ctrl+Left and Ctrl+Right move by word, as this desktop's text fields do (and so a reader's
// word move reads one word), never on to the window's previous and next track. A DoubleClickableView runs an
// action on a double click; a BorderedView is a thin rounded border. Main thread.

#include "presenters/theme/Palette.h"
#include "ui/kit/View.h"

#include <QColor>

#include <functional>
#include <optional>

namespace Corvelane::Ui {

class ViewWithBackground : public View {
public:
    // In the system's light grey until a colour is set.
    explicit ViewWithBackground(QWidget* parent = nullptr);
    ViewWithBackground(Theme::Colour fill, QWidget* parent = nullptr);
    ~ViewWithBackground() override;

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& colour);  // repaints
    void setBackgroundColour(Theme::Colour fill);   // repaints; followed across theme switches
    std::optional<Theme::Colour> themeFill() const { return m_themeFill; }

    bool roundCorners() const { return m_roundCorners; }
    // Turning it on makes the view transparent too; turning it off leaves it transparent.
    void setRoundCorners(bool on);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    // A click in the view takes the keyboard away from whatever has it in the window.
    bool isCancelingFocusView = false;

protected:
    void drawView(QPainter& painter) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor m_fixed;
    std::optional<Theme::Colour> m_themeFill;
    bool m_roundCorners = false;
    bool m_transparent = false;
};

class DoubleClickableView : public ViewWithBackground {
public:
    using ViewWithBackground::ViewWithBackground;
    // Run on a double click instead of anything else; without one a double click is a click.
    std::function<void(DoubleClickableView&)> doubleClickAction;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The release that ends a double click whose action ran.
    bool m_swallowRelease = false;
};

// The bounds inset by half a point with corners of radius 2, stroked in separatorLine.
class BorderedView final : public View {
public:
    explicit BorderedView(QWidget* parent = nullptr) : View(parent) {}

protected:
    void drawView(QPainter& painter) override;
};

}  // namespace Corvelane::Ui
