// SPDX-License-Identifier: GPL-3.0-or-later
// The button row of modal popups for no, one, two and three titles, with and without the
// cancel text, over a view that held one button or several.

#include "controller/app/PopupButtonBar.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_PopupButtonBarTest {

using namespace Corvelane::Controller;

TEST(PopupButtonBar, TitlesRightToLeftWithEscapeOnlyForCancel)
{
    struct Case {
        std::vector<std::string> titles;
        std::size_t currentButtons;
        bool removes;
        bool shown;
        std::string first;
        bool firstEscapes;
        std::vector<std::pair<std::string, bool>> extras;  // title, closes on Escape
        bool replacesList;
    };
    const std::vector<Case> cases = {
        {{}, 1, false, false, "", false, {}, false},
        {{}, 3, true, false, "", false, {}, false},
        {{"OK"}, 1, false, true, "OK", false, {}, false},
        // One title after three: only the popup's own button stays.
        {{"OK"}, 3, true, true, "OK", false, {}, false},
        {{"OK", "Cancel"}, 1, false, true, "OK", false, {{"Cancel", true}}, true},
        {{"OK", "Later"}, 2, true, true, "OK", false, {{"Later", false}}, true},
        {{"OK", "Cancel", "Third"}, 1, false, true, "OK", false, {{"Cancel", true}, {"Third", false}}, true},
        // The cancel text answers Escape wherever it stands, the popup's own button included.
        {{"Cancel", "OK", "Cancel"}, 3, true, true, "Cancel", true, {{"OK", false}, {"Cancel", true}}, true},
        // A countdown's seconds after the cancel text (the loud start's question) keep it so;
        // other words after it do not.
        {{"Cancel (10)", "Play anyway"}, 1, false, true, "Cancel (10)", true, {{"Play anyway", false}}, true},
        {{"OK", "Cancel (9)", "Cancel later", "Cancel ()", "Cancel (9"}, 1, false, true, "OK", false,
         {{"Cancel (9)", true}, {"Cancel later", false}, {"Cancel ()", false}, {"Cancel (9", false}}, true},
    };
    for (const auto& c : cases) {
        const PopupButtonBar bar = popupButtonBar(c.titles, "Cancel", c.currentButtons);
        SCOPED_TRACE(c.titles.empty() ? std::string() : c.titles.front());
        EXPECT_EQ(bar.removeExtraButtons, c.removes);
        EXPECT_EQ(bar.firstButtonShown, c.shown);
        EXPECT_EQ(bar.firstButtonTitle, c.first);
        EXPECT_EQ(bar.firstButtonClosesOnEscape, c.firstEscapes);
        ASSERT_EQ(bar.extraButtons.size(), c.extras.size());
        for (std::size_t i = 0; i < c.extras.size(); ++i) {
            EXPECT_EQ(bar.extraButtons[i].title, c.extras[i].first);
            EXPECT_EQ(bar.extraButtons[i].tag, static_cast<int>(i + 1));
            EXPECT_EQ(bar.extraButtons[i].closesOnEscape, c.extras[i].second);
        }
        EXPECT_EQ(bar.replacesButtonList, c.replacesList);
    }
    EXPECT_EQ(PopupButtonBar::kButtonHeight, 40);
    EXPECT_EQ(PopupButtonBar::kButtonGap, 20);
}

}  // namespace TestFile_controller_app_PopupButtonBarTest
