#pragma once
// The composition root: the one place that knows every floor. It gives a new application
// controller what the controller may not make itself (the presenters its services, its
// navigation and the remote routes stand behind). Main thread.

#include "presenters/navigation/PageNavigationHost.h"

#include <memory>

namespace Corvelane::Controller {
class AppController;
}
namespace Corvelane::Remote {
struct RemoteHost;
}

namespace Corvelane::App {

// Installs the makers and the navigation on a controller that has not started its library;
// the navigation's pages get `window`'s views (none for a run without windows).
void composeController(Controller::AppController& controller, Controller::PageWindow window = {});

// The remote routes' hooks into what the composition root made; `controller` finds the
// controller at each call (null before it exists and after it has gone).
void composeRemoteHost(Remote::RemoteHost& host,
                       const std::shared_ptr<std::weak_ptr<Controller::AppController>>& controller);

// Once the start-up has finished: the navigation history saved at the last quit comes back
// and the start location is shown.
void showStartLocation(Controller::AppController& controller);

}  // namespace Corvelane::App
