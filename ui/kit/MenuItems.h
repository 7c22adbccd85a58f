// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A menu built from the controller's item trees: an item with children is a submenu, one
// without a leaf whose QAction holds its own copy of the item's callable (nothing refers
// back to the tree, which the controller rebuilds at will). Main thread.

#include "controller/lists/MenuItem.h"

#include <QObject>

#include <string>
#include <vector>

class QMenu;
class QPoint;
class QWidget;

namespace Corvelane::Ui {

// With `done` and the debug logs on, a chosen entry writes `done` and its title in quotes once
// its work is done: scripts wait for that before they look at the result.
void fillMenu(QMenu& menu, const std::vector<Controller::MenuItem>& items, const char* done = nullptr);

// Where `menu` opens under `button` (on the screen): from the button's left edge, or, where
// it would pass its window's right edge so, ending at the button's right edge.
QPoint menuPlaceUnder(const QWidget& button, QMenu& menu);

// Scripts that drive the window on a display choose a menu's entries where the log says they
// are on the screen: while it lives, each time the menu or one of its submenus shows, one line
// of `title` and each enabled entry's title in quotes with its place. Only with the debug logs.
class MenuPlaces final : public QObject {
public:
    MenuPlaces(QMenu& menu, std::string title);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_title;
};

}  // namespace Corvelane::Ui
