// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of the desktop interface behind the delegate's factory.

#include <functional>
#include <memory>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Ui {

class MainWindow;
class MainWindowHost;
class UiFactory;

// `host` outlives the factory.
std::unique_ptr<UiFactory> makeDesktopUiFactory(MainWindowHost& host);
// The controller the onboarding pages act through (null until it exists).
void setOnboardingController(UiFactory& factory, std::function<Controller::AppController*()> controller);
// The main window the factory made; null before makeMainWindow().
MainWindow* mainWindowOf(UiFactory& factory);

}  // namespace Corvelane::Ui
