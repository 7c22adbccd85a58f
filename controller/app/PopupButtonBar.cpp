// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/PopupButtonBar.h"

namespace Corvelane::Controller {

PopupButtonBar popupButtonBar(const std::vector<std::string>& titles, const std::string& cancelTitle,
                              std::size_t currentButtons)
{
    PopupButtonBar bar;
    bar.removeExtraButtons = currentButtons > 1;
    if (titles.empty()) return bar;
    bar.firstButtonShown = true;
    bar.firstButtonTitle = titles.front();
    for (std::size_t i = 1; i < titles.size(); ++i)
        bar.extraButtons.push_back({titles[i], static_cast<int>(i), titles[i] == cancelTitle});
    bar.replacesButtonList = titles.size() >= 2;
    return bar;
}

}  // namespace Corvelane::Controller
