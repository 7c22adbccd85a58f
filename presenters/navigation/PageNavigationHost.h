#pragma once
// Navigation of the main content area without a window: each page is the content page the
// page factory builds for the item, loaded headless, and whatever the window would update
// (sidebar selection, header and back/forward buttons, page views) has nothing to update.
// Main thread.

#include "controller/app/NavigationHistory.h"

#include <memory>

namespace Corvelane::Controller {

class AppController;

// The host over `controller` (held weakly: no page, no library, no sidebar once it is gone).
std::shared_ptr<NavigationHost> makePageNavigationHost(std::weak_ptr<AppController> controller);

}  // namespace Corvelane::Controller
