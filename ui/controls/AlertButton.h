// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alert button: a red-orange disc with an exclamation mark cut out of it, blue while held
// down, over whatever lies behind it (the mark shows the view behind through the disc). It
// stands for a failure the user can ask about: a press says what went wrong. It draws no
// words; the failure's title is its accessible name and its tooltip, and whoever places it
// says the title beside it. 16 points square at its own size. Main thread.

#include "ui/kit/Button.h"

namespace Corvelane::Ui {

class AlertButton final : public Button {
public:
    explicit AlertButton(const QString& title, QWidget* parent = nullptr);

    QSizeF intrinsicSize() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The drawing, frame and flags it paints with now.
    Artwork::Face face() const;

protected:
    void drawButton(QPainter& painter) override;
};

}  // namespace Corvelane::Ui
