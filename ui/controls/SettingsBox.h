// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings pages' containers: a section box (a rounded body under a 30-point header band whose
// help button shows only while the pointer is over the band) and a popup panel with a rounded
// header band of 25 points, or 40 with a big header, or none. Both are drawn y-up. Main thread.

#include "ui/controls/HoverShownButton.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>

namespace Corvelane::Ui {

// In the box's y-up `bounds`: the body (the bounds inset by 1, less the top 30 points) and the
// header band (the top 30 points of the inset bounds).
QRectF settingsBoxBody(const QRectF& bounds);
QRectF settingsBoxHeaderBand(const QRectF& bounds);

class SettingsBox final : public View {
public:
    explicit SettingsBox(QWidget* parent = nullptr);

    // Kept for the pages that set them; the box's own drawing uses neither.
    QColor headerBackgroundColor() const { return m_headerBackground; }
    void setHeaderBackgroundColor(const QColor& colour);
    QColor borderColor;

    // Shown while the pointer is over the header band, hidden otherwise; a button that has gone
    // is left alone.
    QWidget* helpButton() const { return m_help.button(); }
    void setHelpButton(QWidget* button);
    bool pointerInHeader() const { return m_help.inside(); }

protected:
    void drawView(QPainter& painter) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Whether the pointer is over the band now (after an enter, a leave, a move or a relayout).
    bool pointerOverBand() const;
    // The pointer can go from the band straight onto a control of the body that follows the
    // pointer itself (a button): the box hears of it only through the control's own events.
    void m_watchDescendants();

    QColor m_headerBackground;
    HoverShownButton m_help;
};

// The panel (the bounds inset by 8) and, unless there is no header, its top band with the
// panel's upper corners, in y-up `bounds`.
QPainterPath settingsPopupPanel(const QRectF& bounds);
QPainterPath settingsPopupHeader(const QRectF& bounds, bool bigHeader);

class SettingsPopupView final : public View {
public:
    explicit SettingsPopupView(QWidget* parent = nullptr) : View(parent) {}
    bool bigHeader = false;
    bool noHeader = false;

protected:
    void drawView(QPainter& painter) override;
};

}  // namespace Corvelane::Ui
