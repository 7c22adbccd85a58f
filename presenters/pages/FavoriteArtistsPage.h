// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite artists page: one grid of the library's favourite artists, or of one streaming
// service's when the navigation item names it, sorted by added date or by name as stored in
// the library preferences. Main thread.

#include "presenters/pages/FavoriteItemsPage.h"

namespace Corvelane::Controller {

class FavoriteArtistsPage : public FavoriteItemsPage {
public:
    // The preferences must outlive the page.
    FavoriteArtistsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences);
};

}  // namespace Corvelane::Controller
