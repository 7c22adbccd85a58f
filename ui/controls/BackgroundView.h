// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A band painted in one colour of the theme (the header's, the transport bar's), read at each
// paint so a theme switch shows at once. A double click on the band itself (not on a control in
// it) toggles the window between maximised and its normal size, as a title bar does. Main thread.

#include "presenters/theme/Palette.h"
#include "ui/controls/ViewWithBackground.h"

namespace Corvelane::Ui {

class BackgroundView : public DoubleClickableView {
public:
    explicit BackgroundView(Theme::Colour fill, QWidget* parent = nullptr);
    Theme::Colour fill() const { return themeFill().value_or(Theme::Colour::mainViewBackground); }
};

}  // namespace Corvelane::Ui
