// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's filters editor under an X server, driven with xdotool the way a user does
// and read where it lands: its dock, close and compound buttons are drawn, each named and in
// its state for a reader; each shows a look of its own on, off, held down and disabled (pixels
// compared, no stored image); and its floating window stays inside the main window, opened,
// after the main window is made smaller and when it comes back at the next start.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_DrawnControlsProgramTest {

using namespace Corvelane::Testing;

TEST(DrawnControlsProgram, TheFiltersEditorsDrawnButtonsShowTheirStatesAndItsWindowStaysInsideTheMainWindow)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v gdbus && test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, gdbus or the accessibility bus launcher missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("drawn_controls_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder({
        "window mapped",
        "filters panel floating",
        // Drawn, each heard by what it does; the stored compound (All) is the one on.
        "reader Dock Left check box off enabled",
        "reader Dock Right check box off enabled",
        "reader Close push button off enabled",
        "reader All check box on enabled",
        "reader Any check box off enabled",
        "reader None check box off enabled",
    });
    EXPECT_EQ(missing, "") << session.output << session.programLog();
    const std::string later = session.missingInOrder({
        "any chosen yes",
        "reader All check box off enabled",
        "reader Any check box on enabled",
        "reader None check box on enabled",
        // A filter column's values popup: the glass before its search field.
        "filter column added",
        "values glass 14x14",
        "docked right",
        "reader Dock Right check box on enabled",
        "floated again yes",
        // The drawings on the screen: the three faces, the dock arrows, the pop-out figure of
        // the docked side and the close cross, and the pressed and on looks.
        "rendered drawFiltersRulesAnd yes",
        "rendered drawFiltersRulesOr yes",
        "rendered drawFiltersRulesNot yes",
        "rendered drawPopupDockLeft yes",
        "rendered drawPopupDockRight yes",
        "rendered drawPopupDockPopup yes",
        "rendered drawPlaylistsClose yes",
        "rendered none pressed yes",
        "rendered any active yes",
        "all on differs from off yes",
        "any off differs from on yes",
        "none pressed differs from off yes",
        "dock right docked differs yes",
        "restored floating",
        // Plain's page has no rules to combine: the compound buttons are disabled.
        "reader All check box disabled",
        "reader Any check box disabled",
        "reader None check box disabled",
        "none disabled differs from off yes",
        "rendered none disabled yes",
    });
    EXPECT_EQ(later, "") << session.output << session.programLog();
    for (const char* when : {"opened inside", "after shrinking inside", "floated at the smaller size inside", "restored inside"})
        EXPECT_NE(session.output.find(when), std::string::npos) << when << "\n" << session.output;
}

}  // namespace TestFile_app_DrawnControlsProgramTest
