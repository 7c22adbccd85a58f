// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/BackgroundView.h"

namespace Corvelane::Ui {

BackgroundView::BackgroundView(Theme::Colour fill, QWidget* parent) : DoubleClickableView(fill, parent)
{
    doubleClickAction = [](DoubleClickableView& view) {
        // Looked up at each double click, so a band moved to another window toggles that one.
        // Without a parent, window() is the band itself.
        QWidget* top = view.window();
        if (top->isMaximized())
            top->showNormal();
        else
            top->showMaximized();
    };
}

}  // namespace Corvelane::Ui
