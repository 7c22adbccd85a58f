// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where controls are in their window, as one line of the debug log: " name x,y wxh;" per
// control. Scripts that drive the window on a display (the interface tests) click there.
// Main thread.

#include <string>
#include <vector>

class QRect;
class QWidget;

namespace Corvelane::Ui {

// `title` followed by each control's object name and frame in `top`'s coordinates.
std::string placesLine(const char* title, const std::vector<QWidget*>& controls, QWidget* top);
// " name x,y wxh;" for a frame already in the window's coordinates (a drawn row or tile).
std::string placeText(const std::string& name, const QRect& frame);
// The class that draws the widget, without its namespace ("PushButton", "QPushButton"): what
// a script that checks which control a view uses reads.
std::string controlClassName(const QWidget& widget);
// `title` followed by " name Class [accessible name] state;" for each named control: state is
// "on" or "off" for a button that keeps one, "-" for any other control.
std::string classesLine(const std::string& title, const std::vector<QWidget*>& controls);
// Whether the places lines are written: only with the debug logs on.
bool placesLogged();

}  // namespace Corvelane::Ui
