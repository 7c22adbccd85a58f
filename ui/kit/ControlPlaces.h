#pragma once
// Where named controls are, written for the scripts that drive the windows on a display:
// "title name x,y wxh; ..." in `top`'s coordinates, null controls skipped. Main thread.

#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

std::string controlPlacesLine(const char* title, const std::vector<QWidget*>& controls, QWidget* top);

}  // namespace Corvelane::Ui
