// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One letter of the index columns beside the grids and the track table: its title centred in the
// text colour of the pointer's place (pressed, over it, or away). A button shown under a pointer
// that has not moved is over it at once. Main thread.

#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"

namespace Corvelane::Ui {

class IndexLetterButton final : public Button {
public:
    explicit IndexLetterButton(const QString& letter, QWidget* parent = nullptr);
    Theme::Colour textColour() const;

protected:
    void drawButton(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace Corvelane::Ui
