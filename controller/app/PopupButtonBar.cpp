// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/PopupButtonBar.h"

#include <algorithm>
#include <string_view>

namespace Corvelane::Controller {

// Turns a popup's titles into a button layout, using isCancelTitle to mark the buttons that Escape
// may press. With no titles the popup's own button stays hidden, but surplus old buttons are still
// removed.
PopupButtonBar popupButtonBar(const std::vector<std::string>& titles, const std::string& cancelTitle,
                              std::size_t currentButtons)
{
    PopupButtonBar bar;
    bar.removeExtraButtons = currentButtons > 1;
    if (titles.empty()) return bar;
    bar.firstButtonShown = true;
    bar.firstButtonTitle = titles.front();
    bar.firstButtonClosesOnEscape = isCancelTitle(titles.front(), cancelTitle);
    // Starts at 1 because title 0 has the popup's own button; tags therefore match title indexes.
    for (std::size_t i = 1; i < titles.size(); ++i)
        bar.extraButtons.push_back({titles[i], static_cast<int>(i), isCancelTitle(titles[i], cancelTitle)});
    bar.replacesButtonList = titles.size() >= 2;
    return bar;
}

bool isCancelTitle(const std::string& title, const std::string& cancelTitle)
{
    // An empty cancel text would be a prefix of every title.
    if (cancelTitle.empty() || title.rfind(cancelTitle, 0) != 0) return false;
    const std::string_view rest = std::string_view(title).substr(cancelTitle.size());
    if (rest.empty()) return true;
    // The countdown's form: " (" seconds ")".
    if (rest.size() < 4 || rest.substr(0, 2) != " (" || rest.back() != ')') return false;
    // Drops " (" and ")": " (12)" has five characters and leaves "12". The minimum of four above
    // guarantees one character, since all_of accepts an empty range.
    const std::string_view seconds = rest.substr(2, rest.size() - 3);
    return std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace Corvelane::Controller
