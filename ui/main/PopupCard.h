// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The card a popup is drawn on, over the window's content or as a window of its own: the
// page's ground, opaque to the last pixel, inside a one-pixel edge in the separator colour.
// In the light appearance the card and the page behind it are both near white, so the edge is
// what sets the card apart; the ground is painted by the card itself, never left to the
// toolkit, so nothing behind the card shows through it. Main thread.

#include <QFrame>

namespace Corvelane::Ui {

class PopupCard final : public QFrame {
public:
    explicit PopupCard(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
