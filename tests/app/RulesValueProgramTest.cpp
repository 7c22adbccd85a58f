// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's filters editor under an X server as a listening reader is told of it:
// Tab onto a smart playlist rule's value, empty or holding a word, reaches a text field named
// "Value, rule 1" whose text interface reads what the field holds; a rule added by keyboard is
// reached the same way at the first Tab onto its value, and the reader is told of the field
// alone, never of the cell under it first. The space bar on the "+  Add Rule" button presses it
// as on any button, and never reaches the window's Play/Pause.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_RulesValueProgramTest {

using namespace Corvelane::Testing;

TEST(RulesValueProgram, TabOntoARulesValueReachesATextFieldNamedWithItsRule)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or the accessibility bus launcher missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("rules_value_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder({
        "Picked window mapped", "Picked told role text", "Picked told name Value, rule 1", "Picked text interface yes",
        "Picked text reads what it holds",
        // An empty value, a new rule's, is named all the same.
        "Blank window mapped", "Blank told role text", "Blank told name Value, rule 1", "Blank text interface yes",
        "Blank text reads what it holds",
        // A rule added by keyboard: the first Tab onto its value reaches its text field.
        "New told role text", "New told name Value, rule 2", "New text interface yes", "New cell told no"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << session.output << session.programLog();
}

// A brand-new smart playlist (File > New Smart Playlist, named by typing) has no rule: its first
// rule, added from the editor, and a second one, each reached by Tab from its criterion, and
// again after its criterion was changed to another kind (a number's, a choice's, a day's, a
// count of days'), offer a text field named "Value, rule N" that reads back what is typed (a
// choice, a combo box of that name); the number typed last is in the library once the program
// has quit.
TEST(RulesValueProgram, EveryNewRulesValueIsANamedTextFieldWhateverItsKind)
{
    TempHome home;
    WindowSession session(home);
    const int status = session.run("rules_value_new_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    std::vector<std::string> wanted = {"window mapped", "menu chosen", "named Fresh", "first rule added yes"};
    const auto field = [&wanted](int rule, const std::string& kind) {
        const std::string label = "rule " + std::to_string(rule) + " " + kind;
        const std::string name = "Value, rule " + std::to_string(rule);
        if (kind == "choice") return wanted.push_back(label + " told combo box " + name);
        wanted.push_back(label + " told text " + name);
        wanted.push_back(label + " text interface yes");
        wanted.push_back(label + " reads typed yes");
    };
    for (const char* kind : {"text", "number", "choice", "day", "days"}) field(1, kind);
    wanted.push_back("second rule added yes");
    for (const char* kind : {"text", "number"}) field(2, kind);
    wanted.push_back("stored typed yes");
    const std::string missing = session.missingInOrder(wanted);
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << session.output << session.programLogTail(80);
}

// The keyboard on the rules editor's Add button, the music paused from the desktop's media
// controls: Space adds a rule (its value field on the accessibility tree) and the player is
// still paused.
TEST(RulesValueProgram, SpaceOnTheAddRuleButtonAddsARuleAndLeavesPlaybackAlone)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v playerctl && test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, playerctl or the accessibility bus launcher missing";
    TempHome home;
    const std::string made =
        makeProgramFlacLibrary(home, home.dir().file("music"), {"Song One", "Song Two", "Song Three"}, 30);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    const int status = session.run("add_rule_space_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder(
        {"window mapped", "playing yes", "paused yes", "rules before Value, rule 1", "keyboard on +  Add Rule",
         "rules after Value, rule 1 Value, rule 2", "player after the space Paused"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << session.output << session.programLogTail(80);
}

// Every combo box of the filters editor, the first rule's and later ones' criterion and
// comparison, a rating rule's value and a filter column's criterion: each is named by what it chooses, never by one of
// its items, and the item Down chooses on it is heard by a listening reader, the name still the
// label; a comparison or a value chosen leaves the rest of its rule as it was, and the choice
// a reader holds is still the same object once the editor has written it and read it back.
TEST(RulesValueProgram, EveryComboBoxOfTheEditorIsNamedByItsLabelAndItsChangeIsHeard)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or the accessibility bus launcher missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("choices_heard_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    std::vector<std::string> wanted;
    for (const char* name : {"Criterion, rule 1", "Comparison, rule 1", "Criterion, rule 2", "Comparison, rule 2",
                             "Criterion, rule 3", "Comparison, rule 3", "Value, rule 3", "Criterion, filter 1"}) {
        const std::string choice = name;
        wanted.push_back("choice " + choice);
        wanted.push_back(choice + " named by its label");
        // A choice that changes nothing else of its rule is the same object after the editor
        // read the write back: a reader holding it never sees it go.
        if (choice.starts_with("Comparison") || choice.starts_with("Value"))
            wanted.push_back(choice + " kept through the write yes");
        wanted.push_back(choice + " new value heard yes");
        wanted.push_back(choice + " after " + choice);
    }
    wanted.push_back("walk done");
    const std::string missing = session.missingInOrder(wanted);
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_RulesValueProgramTest
