// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Navigation of the main content area: each page is the content page the page factory builds
// for the item, behind a main stack presenter. Without a page view (no window) the page is
// loaded but no section gets a list model: nobody would see its rows. With one, each section's
// model gets the window's list-view factory, and the window's header and back and forward
// buttons follow the history. Main thread.

#include "controller/app/NavigationHistory.h"
#include "foundation/records/NavItem.h"

#include <functional>
#include <memory>

namespace Corvelane::Controller {

class AppController;
class MainStackView;

class ListViewFactory;

// The view of a new page; null (or an empty function) shows the page without a view.
using PageViewMaker = std::function<std::shared_ptr<MainStackView>(const Data::NavItem& item)>;

// What a window gives the pages it shows: their views, the views of their lists, and the hook
// that redraws its header and back and forward buttons. All empty without a window.
struct PageWindow {
    PageViewMaker makeView;
    std::shared_ptr<ListViewFactory> listViews;
    std::function<void()> buttonsChanged;
};

// The host over `controller` (held weakly: no page, no library, no sidebar once it is gone).
std::shared_ptr<NavigationHost> makePageNavigationHost(std::weak_ptr<AppController> controller,
                                                       PageWindow window = {});

}  // namespace Corvelane::Controller
