// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small views and windows that adjust one toolkit piece to the interface: the product tour's
// menu panel, the rating stars, a scroll area whose corner square between its two scroll bars is
// the page's colour (and with an optional gradient behind), the transport's rounded info box, a
// grid that leaves the space bar to the window's play key, the mini player's window and the
// settings' floating help. Main thread.

#include "ui/kit/View.h"

#include <QGradientStops>
#include <QListView>
#include <QScrollArea>
#include <QString>

#include <optional>

class QLabel;
class QAbstractButton;

namespace Corvelane::Ui {

// A rounded panel in the onboarding panel colour with a line 40 points below its top edge.
class TourMenuView final : public View {
public:
    explicit TourMenuView(QWidget* parent = nullptr) : View(parent) {}

protected:
    void drawView(QPainter& painter) override;
};

// The certified tick: the badge of an output device whose maker certified it, drawn over the
// view's whole bounds at every paint, whatever part of it is being redrawn.
class CertifiedTickView final : public View {
public:
    explicit CertifiedTickView(QWidget* parent = nullptr);

protected:
    void drawView(QPainter& painter) override;
};

// The rating stars: one artwork star per whole unit of the range, active below the value, pressed
// while held down and active.
class DotsLevelIndicator : public View {
public:
    DotsLevelIndicator(double minimum, double maximum, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    bool highlighted = false;

protected:
    void drawView(QPainter& painter) override;

private:
    double m_min, m_max, m_value = 0;
};

// A rating of 0 to 5 stars as a screen reader says it: "No rating", "3 of 5 stars".
QString starsReaderText(int stars);

class NoWhiteSquareScrollView final : public QScrollArea {
public:
    explicit NoWhiteSquareScrollView(QWidget* parent = nullptr);
    // Drawn bottom to top behind the content; none by default. Setting it repaints.
    std::optional<QGradientStops> gradientBackground() const { return m_gradient; }
    void setGradientBackground(std::optional<QGradientStops> stops);
    // The square between the two bars, in the area's own coordinates; empty unless both show.
    QRect cornerSquare() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<QGradientStops> m_gradient;
};

// The transport's info line box: the bounds rounded by 4 in headerBarBg.
class TransportInfoLineContainer final : public View {
public:
    explicit TransportInfoLineContainer(QWidget* parent = nullptr) : View(parent) {}

protected:
    void drawView(QPainter& painter) override;
};

// A grid that never takes a plain space as a typed key (neither down nor up), so the window's
// play key keeps it while the grid has the keyboard.
class CollectionView : public QListView {
public:
    explicit CollectionView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// The floating help of the settings: a tool window moved by dragging its background, with the
// help text (regular face, 13.5 or 10 points, secondaryText) and a close button. The look is set
// when it is made: an open one keeps it across a theme switch. A reader meets it as a dialog
// named Help.
class InAppHelpPopup final : public QWidget {
public:
    explicit InAppHelpPopup(QWidget* parent = nullptr);
    QLabel* textView() const { return m_text; }
    QAbstractButton* closeButton() const { return m_close; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLabel* m_text;
    QAbstractButton* m_close;
    QPoint m_dragFrom;
};

}  // namespace Corvelane::Ui
