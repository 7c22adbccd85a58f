// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's web sign-in: the streaming services and Last.fm sign in through the sign-in
// window, centred on the main window, instead of the terminal.

#include <functional>

class QWidget;

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

// Gives the controller's streaming registry the window's sheet; `mainWindow` is asked at each
// sign-in (none: the screen). Main thread, once the services exist.
void installWebSignIn(Controller::AppController& controller, std::function<QWidget*()> mainWindow);

// The windows are going: from now on a sign-in fails ("Cancelled programmalically") instead
// of reaching them. Main thread.
void removeWebSignIn();

}  // namespace Corvelane::App
