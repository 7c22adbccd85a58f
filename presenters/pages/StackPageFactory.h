#pragma once
// Builds the content page of a navigation item.

#include "controller/lists/ListModel.h"
#include "foundation/records/NavItem.h"
#include "presenters/pages/StackPage.h"

#include <memory>

namespace Corvelane::Controller {

class AppController;

// The page of the item's view type, not yet built (its sections come with buildSections);
// null for kinds without a page of their own yet, or when the page needs the library and
// none is open. Never throws. Main thread.
std::shared_ptr<StackPage> buildStackPage(AppController* appController, const Data::NavItem& item,
                                          ListModelMode mode);

}  // namespace Corvelane::Controller
