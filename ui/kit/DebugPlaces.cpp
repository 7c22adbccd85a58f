#include "ui/kit/DebugPlaces.h"

#include "foundation/defaults/UserDefaults.h"

#include <QWidget>

namespace Corvelane::Ui {

std::string placesLine(const char* title, const std::vector<QWidget*>& controls, QWidget* top)
{
    std::string line = title;
    for (QWidget* control : controls) {
        if (!control) continue;
        line += placeText(control->objectName().toStdString(), QRect(control->mapTo(top, QPoint(0, 0)), control->size()));
    }
    return line;
}

std::string placeText(const std::string& name, const QRect& r)
{
    return " " + name + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height()) + ";";
}

bool placesLogged()
{
    return Util::UserDefaults::getInteger("EnableDebugLogs") != 0;
}

}  // namespace Corvelane::Ui
