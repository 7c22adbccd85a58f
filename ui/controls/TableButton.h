// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The button of a table cell (the filters editor's values button): a rounded bezel in the
// settings' control colour and its title, shortened to the button's width and centred; the
// title takes the text colour while the button is held, the secondary one otherwise. It stays
// a push button for whoever clicks it. Main thread.

#include "presenters/pages/SmallControlsGeometry.h"

#include <QPushButton>

namespace Corvelane::Ui {

class TableButton final : public QPushButton {
public:
    explicit TableButton(const QString& title, QWidget* parent = nullptr);
    // The title as the next paint draws it.
    Controller::TableButtonTitle drawnTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
