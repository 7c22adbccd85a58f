#include "ui/metadata/PanelLook.h"

#include "foundation/strings/LocalizedString.h"
#include "ui/kit/ThemeAdapters.h"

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

}  // namespace Corvelane::Ui
