// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a "more" or pop-up menu: a title, an action and an optional submenu. A plain
// value; the view side turns it into its own menu item.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct MenuItem {
    MenuItem() = default;
    MenuItem(std::string title, std::function<void()> action) : title(std::move(title)), action(std::move(action)) {}

    // A line between groups of entries: no title, no action.
    static MenuItem separatorItem()
    {
        MenuItem item;
        item.separator = true;
        return item;
    }

    // Asked each time the menu opens, since the selection and the pasteboard change between
    // two builds of the menu; an entry without a rule is always enabled.
    bool enabled() const { return !separator && (!enabledWhen || enabledWhen()); }

    // What the entry does to its list's rows, for a view that keeps the keyboard's place across
    // the edit however it was asked for (a key, the menu bar, the more menu): the selected rows
    // taken out (Cut, Delete), or rows pasted.
    enum class RowEdit : std::uint8_t { none, takesSelection, pastes };

    std::string title;
    std::uint8_t flags = 0;
    bool separator = false;
    // Empty for a title or a submenu holder.
    std::function<void()> action;
    std::function<bool()> enabledWhen;
    std::vector<MenuItem> children;
    RowEdit rowEdit = RowEdit::none;
};

}  // namespace Corvelane::Controller
