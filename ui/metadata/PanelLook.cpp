// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/PanelLook.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace Corvelane::Ui {

QString panelText(const char* key, bool help)
{
    return QString::fromStdString(Util::localizedString(key, help));
}

QFont panelFont()
{
    return faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 16 : 12);
}

void setPanelTextColour(QWidget* widget, Theme::Colour colour)
{
    QPalette p = widget->palette();
    // The colour is the enabled one's: set for every group, a disabled field looked and read
    // like the others, and typing into it did nothing without a sign.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, qColor(colour));
        p.setColor(group, QPalette::Text, qColor(colour));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, qColor(Theme::Colour::controlDisabled));
    p.setColor(QPalette::Disabled, QPalette::Text, qColor(Theme::Colour::controlDisabled));
    if (qobject_cast<QLineEdit*>(widget)) {
        // A disabled field has no field of its own on the panel; its placeholder, which says
        // why it takes nothing, stays readable.
        p.setColor(QPalette::Disabled, QPalette::Base, qColor(Theme::Colour::panelBackground));
        p.setColor(QPalette::Disabled, QPalette::PlaceholderText, qColor(Theme::Colour::tertiaryText));
    }
    widget->setPalette(p);
}

void logPanelPlaces(QWidget* panel, const char* title, const std::vector<QWidget*>& controls)
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !panel->isVisible()) return;
    QWidget* window = panel->window();
    for (auto* layout : window->findChildren<QLayout*>()) layout->activate();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const std::string line =
        std::string(title) + " window " + std::to_string(origin.x()) + "," + std::to_string(origin.y()) + ";";
    logMessage(placesLine(line.c_str(), controls, window), Util::LogDebug);
    // Which class draws each of the panel's buttons and choices, for the scripts that check it.
    std::vector<QWidget*> drawn;
    for (auto* widget : panel->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) drawn.push_back(widget);
    // "Metadata panel controls:" becomes "Metadata panel classes:": the scripts reading the
    // places take the last line that starts with their title.
    std::string classes = title;
    if (const auto at = classes.rfind("controls:"); at != std::string::npos) classes.replace(at, 9, "classes:");
    logMessage(classesLine(classes, drawn), Util::LogDebug);
}

}  // namespace Corvelane::Ui
