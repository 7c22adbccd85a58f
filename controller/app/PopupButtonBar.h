// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row of buttons at the bottom of a modal popup, as a layout the view applies: the first
// title goes on the popup's own button (the rightmost one), each further title on a grey
// button to the left of the previous one. Only the cancel text closes on Escape.

#include <cstddef>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct PopupButtonBar {
    static constexpr double kButtonHeight = 40;
    // Between a button's trailing edge and the leading edge of the one to its right.
    static constexpr double kButtonGap = 20;

    struct ExtraButton {
        std::string title;
        int tag = 0;  // the title's index, handed back when it is pressed
        bool closesOnEscape = false;
    };

    // Every button but the popup's own leaves its superview first (there were several).
    bool removeExtraButtons = false;
    bool firstButtonShown = false;
    std::string firstButtonTitle;
    bool firstButtonClosesOnEscape = false;
    // Right to left, each aligned on the previous one's baseline.
    std::vector<ExtraButton> extraButtons;
    // The view's list of buttons is replaced (first button first) only for two or more
    // titles; otherwise it keeps what the removal left.
    bool replacesButtonList = false;
};

// The layout for `titles` over a view that holds `currentButtons` buttons; `cancelTitle` is
// the localised cancel text. Any thread.
PopupButtonBar popupButtonBar(const std::vector<std::string>& titles, const std::string& cancelTitle,
                              std::size_t currentButtons);

// Whether a button titled `title` is the cancel button: its text, also while a countdown
// shows its seconds after it ("Cancel (9)"). Any thread.
bool isCancelTitle(const std::string& title, const std::string& cancelTitle);

}  // namespace Corvelane::Controller
