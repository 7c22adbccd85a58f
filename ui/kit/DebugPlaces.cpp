#include "ui/kit/DebugPlaces.h"

#include <QWidget>

namespace Corvelane::Ui {

std::string placesLine(const char* title, const std::vector<QWidget*>& controls, QWidget* top)
{
    std::string line = title;
    for (QWidget* control : controls) {
        if (!control) continue;
        const QRect r(control->mapTo(top, QPoint(0, 0)), control->size());
        line += " " + control->objectName().toStdString() + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
                " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + ";";
    }
    return line;
}

}  // namespace Corvelane::Ui
