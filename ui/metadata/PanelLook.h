#pragma once
// What the metadata panels share of their look: their texts, their body font and the colour of
// a label's or a field's text. Main thread.

#include "presenters/theme/Palette.h"

#include <QFont>
#include <QString>

class QWidget;

namespace Corvelane::Ui {

// The localised text of `key` (of the in-app help's table when `help`).
QString panelText(const char* key, bool help = false);
// The body font of the panels: 16 points with the large font, 12 otherwise.
QFont panelFont();
void setPanelTextColour(QWidget* widget, Theme::Colour colour);

}  // namespace Corvelane::Ui
