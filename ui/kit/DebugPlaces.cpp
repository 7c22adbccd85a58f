// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/DebugPlaces.h"

#include "foundation/log/Log.h"

#include <QAbstractButton>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Corvelane::Ui {

// Writes controls out as single lines of text, either their places or their classes and states.
// placesLine maps each control's corner into top's coordinates, so top has to be a parent of every
// control given, and placeText formats the frame. classesLine takes its class names from
// controlClassName. Each entry starts with a space and ends with a semicolon, so entries are
// simply appended to the title.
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
    // A frame named play at 10,20, 30 wide and 40 high, gives " play 10,20 30x40;".
    return " " + name + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height()) + ";";
}

std::string controlClassName(const QWidget& widget)
{
    // The most derived C++ class: the meta-object names only the last class with its own
    // Q_OBJECT, which our controls leave out.
    const char* mangled = typeid(widget).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free has to release it.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Cuts through the last "::", so Corvelane::Ui::PushButton becomes PushButton.
    if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

std::string classesLine(const std::string& title, const std::vector<QWidget*>& controls)
{
    std::string line = title;
    for (QWidget* control : controls) {
        if (!control || control->objectName().isEmpty()) continue;
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        const char* state = button && button->isCheckable() ? (button->isChecked() ? "on" : "off") : "-";
        // simplified() folds line breaks and runs of spaces, keeping the entry on one line.
        line += " " + control->objectName().toStdString() + " " + controlClassName(*control) + " [" +
                control->accessibleName().simplified().toStdString() + "] " + state + ";";
    }
    return line;
}

bool placesLogged()
{
    return Util::debugLogging();
}

}  // namespace Corvelane::Ui
