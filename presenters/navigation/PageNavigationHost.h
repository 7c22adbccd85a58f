#pragma once
// Navigation of the main content area: each page is the content page the page factory builds
// for the item, behind a main stack presenter. Without a page view (no window) the page is
// loaded but no section gets a list model: nobody would see its rows. Whatever the window
// would update (sidebar selection, header and back/forward buttons) has nothing to update
// here. Main thread.

#include "controller/app/NavigationHistory.h"
#include "foundation/records/NavItem.h"

#include <functional>
#include <memory>

namespace Corvelane::Controller {

class AppController;
class MainStackView;

// The view of a new page; null (or an empty function) shows the page without a view.
using PageViewMaker = std::function<std::shared_ptr<MainStackView>(const Data::NavItem& item)>;

// The host over `controller` (held weakly: no page, no library, no sidebar once it is gone).
std::shared_ptr<NavigationHost> makePageNavigationHost(std::weak_ptr<AppController> controller,
                                                       PageViewMaker makeView = {});

}  // namespace Corvelane::Controller
