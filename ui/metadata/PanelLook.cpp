#include "ui/metadata/PanelLook.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"

#include <QLayout>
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
    p.setColor(QPalette::WindowText, qColor(colour));
    p.setColor(QPalette::Text, qColor(colour));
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
}

}  // namespace Corvelane::Ui
