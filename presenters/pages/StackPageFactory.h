// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds the content page of a navigation item.

#include "controller/lists/ListModel.h"
#include "foundation/records/NavItem.h"
#include "presenters/pages/StackPage.h"

#include <memory>

namespace Corvelane::Controller {

class AppController;

// Whether the item's page reads the library in a database task as it is made (a library
// album's row and header facts). Any thread.
bool readsLibraryWhenMade(const Data::NavItem& item);

// The page of the item's view type, not yet built (its sections come with buildSections),
// with the base members its kind sets, its breadcrumb and `mode` as its consumer. Null for a
// kind outside the table, an album whose source name is not exactly one of the five, a
// streaming album or a mix without service, a radio or podcast id that is not a whole
// unsigned decimal, a library album or artist that is gone, and pages of the library when
// none is open. Kinds whose lists are not built yet give a page without sections. Never
// throws. Main thread.
std::shared_ptr<StackPage> buildStackPage(AppController* appController, const Data::NavItem& item,
                                          ListModelMode mode);

// The library's albums and tracks pages are built with their playlists' ids as first looked
// up; a page that found no row under its id has them looked up again at the next build. Main
// thread.
void forgetLibraryViewPlaylists();

}  // namespace Corvelane::Controller
