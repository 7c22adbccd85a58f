// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-quality window as the program makes it: the track table's more menu opens it on
// the chosen track's file, the window made at the first use above the main window, with its
// presenter and the presenter's analyzer. Main thread.

#include <functional>

class QWidget;

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

// Sets the controller's opener of the window (once a main window exists); `window` gives the
// main window, or null.
void composeFileQualityWindow(Controller::AppController& controller, std::function<QWidget*()> window);

}  // namespace Corvelane::App
