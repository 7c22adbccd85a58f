// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menu items enabled by a rule instead of by hand: each action keeps its rule, and the rules
// run again when a menu opens and after every change of state (Qt fires an enabled action's
// shortcut without asking, so opening the menu alone is not enough).

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace Corvelane::Ui {

class ValidatedMenus {
public:
    void add(QAction* action, std::function<bool()> enabled);
    // Revalidates every item when `menu` is about to show.
    void watch(QMenu* menu);
    void revalidate();

private:
    std::vector<std::pair<QAction*, std::function<bool()>>> m_items;
};

}  // namespace Corvelane::Ui
