#pragma once
// The composition root: the one place that knows every floor. It gives a new application
// controller what the controller may not make itself (the presenters its services stand
// behind). Main thread.

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

// Installs the makers on a controller that has not started its library.
void composeController(Controller::AppController& controller);

}  // namespace Corvelane::App
