// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application controller's long-lived services, created once per start after the
// library is open, in a fixed order; the audio-system start's completion is the
// controller's initialisation, which completes the start-up.

#include <string>

namespace Corvelane::Controller {

class AppController;

// Creates the services and wires them. Throws on failure. Main thread.
void createServices(AppController& controller);
// The same, showing the services error dialog on failure; true when the services stand.
// Main thread.
bool createServicesGuarded(AppController& controller);
// Logs the failure and shows the dialog whose Quit ends the program. Main thread.
void showServicesError(AppController& controller, const std::string& message, bool hasMessage);

}  // namespace Corvelane::Controller
