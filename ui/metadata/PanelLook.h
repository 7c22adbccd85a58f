// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the metadata panels share of their look: their texts, their body font and the colour of
// a label's or a field's text. Main thread.

#include "presenters/theme/Palette.h"

#include <QFont>
#include <QString>

#include <vector>

class QWidget;

namespace Corvelane::Ui {

// The localised text of `key` (of the in-app help's table when `help`).
QString panelText(const char* key, bool help = false);
// The body font of the panels: 16 points with the large font, 12 otherwise.
QFont panelFont();
void setPanelTextColour(QWidget* widget, Theme::Colour colour);
// With the debug logs on and `panel` shown: the line "TITLE window x,y;" (where the panel's
// window is on the screen; the panel may float in a window of its own) and the places of
// `controls` in that window, for the scripts that edit on a display.
void logPanelPlaces(QWidget* panel, const char* title, const std::vector<QWidget*>& controls);

}  // namespace Corvelane::Ui
