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

    std::string title;
    std::uint8_t flags = 0;
    // Empty for a title or a submenu holder.
    std::function<void()> action;
    std::vector<MenuItem> children;
};

}  // namespace Corvelane::Controller
