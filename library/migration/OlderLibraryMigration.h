#pragma once
// Taking over an older edition's library into a new, empty one.

#include <functional>
#include <memory>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

// Looks for an older edition's library and offers to take it over. The completion gets
// (tookOver, indexesReady) on the main thread; with nothing to take over it is called at
// once, on the calling thread, with (false, false). Main thread.
void migrateOlderLibrary(Controller::AppController& controller,
                         const std::function<void(bool tookOver, bool indexesReady)>& completion);

}  // namespace Corvelane::Data
