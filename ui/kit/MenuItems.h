// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A menu built from the controller's item trees: an item with children is a submenu, one
// without a leaf whose QAction holds its own copy of the item's callable (nothing refers
// back to the tree, which the controller rebuilds at will). Main thread.

#include "controller/lists/MenuItem.h"

#include <vector>

class QMenu;

namespace Corvelane::Ui {

void fillMenu(QMenu& menu, const std::vector<Controller::MenuItem>& items);

}  // namespace Corvelane::Ui
