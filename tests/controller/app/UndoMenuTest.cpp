// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's view of the undo history on a real stack: enablement and names through an
// undo and a redo, the info line for a done and for a failed action, and emptying refused
// while an action runs.

#include "controller/app/UndoMenu.h"

#include "controller/app/RemoteUndoHistory.h"
#include "controller/app/UndoStack.h"
#include "foundation/util/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace TestFile_controller_app_UndoMenuTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

struct Lines {
    std::vector<std::string> texts;
    UndoMenu::InfoLine sink()
    {
        return [this](const std::string& text, double seconds) {
            EXPECT_EQ(seconds, 4);
            texts.push_back(text);
        };
    }
};

TEST(UndoMenu, EnablementNamesAndTheInfoLineThroughAnUndoAndARedo)
{
    UndoStack stack;
    Lines lines;
    UndoMenu menu(stack, lines.sink());
    EXPECT_FALSE(menu.canUndo());
    menu.undo();
    EXPECT_TRUE(lines.texts.empty()) << "nothing to undo says nothing";

    int value = 1;
    // An edit whose inverse records its own inverse, as every undoable edit does.
    std::function<void(int)> set = [&](int to) {
        const int before = value;
        value = to;
        stack.pushRedo([&, before] { set(before); });
    };
    value = 2;
    stack.push("Rename", [&] { set(1); });
    EXPECT_TRUE(menu.canUndo());
    EXPECT_FALSE(menu.canRedo());
    EXPECT_EQ(menu.undoActionName(), "Rename");

    menu.undo();
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(menu.canUndo());
    EXPECT_TRUE(menu.canRedo());
    EXPECT_EQ(menu.redoActionName(), "Rename");
    menu.redo();
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(menu.canUndo());
    EXPECT_EQ(lines.texts, (std::vector<std::string>{"Undone: Rename", "Redone: Rename"}));
}

// The Edit menu renames its items after every change, however it was made.
TEST(UndoMenu, TheStackTellsItsListenerOfEveryChange)
{
    UndoStack stack;
    std::vector<std::string> heard;
    stack.setChangeListener([&] { heard.push_back(stack.undoName() + "|" + stack.redoName()); });
    // Each run records its inverse, as every edit does.
    std::function<void()> flip = [&] { stack.pushRedo(flip); };
    stack.push("Rename", flip);
    stack.push("Delete", flip);
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.redo());
    stack.clear();
    EXPECT_FALSE(stack.undo());
    EXPECT_EQ(heard, (std::vector<std::string>{"Rename|", "Delete|", "Rename|Delete", "Delete|", "|"}));
}

TEST(UndoMenu, AnActionThatCouldNotMakeItsChangeIsReportedAsFailed)
{
    UndoStack stack;
    Lines lines;
    UndoMenu menu(stack, lines.sink());
    stack.push("Album Changes", [&] { stack.reportFailure(); });
    stack.push("Rename", [] {});
    menu.undo();
    menu.undo();
    EXPECT_EQ(lines.texts, (std::vector<std::string>{"Undone: Rename", "Could not undo: Album Changes"}));
    // Outside a running action a report changes nothing.
    stack.reportFailure();
    stack.push("Later", [] {});
    EXPECT_EQ(stack.undoWithOutcome(), UndoStack::Outcome::done);
    EXPECT_EQ(stack.undoWithOutcome(), UndoStack::Outcome::nothing);

    // The remote client hears a failure too.
    auto shared = std::make_shared<UndoStack>();
    shared->push("Album Changes", [&] { shared->reportFailure(); });
    EXPECT_FALSE(remoteUndoHistory(shared)->undo());
}

TEST(UndoMenu, EmptyingIsRefusedWhileAnActionRuns)
{
    UndoStack stack;
    UndoMenu menu(stack, nullptr);
    stack.push("First", [] {});
    std::size_t undoDuring = 99;
    stack.push("Second", [&] {
        menu.removeAllActions();
        undoDuring = stack.undoCount();
    });
    menu.undo();
    EXPECT_EQ(undoDuring, 1u);
    EXPECT_TRUE(menu.canUndo());
    menu.removeAllActions();
    EXPECT_FALSE(menu.canUndo());
    EXPECT_FALSE(menu.canRedo());
}

TEST(UndoMenu, TheNoticeIsCutBetweenCharactersAndTheNameIsNeverItsFormat)
{
    std::string name;
    for (int i = 0; i < 300; ++i) name += "é";
    const std::string text = undoNoticeText(false, false, name);
    EXPECT_LE(text.size(), 511u);
    EXPECT_TRUE(Util::isValidUtf8(text));
    EXPECT_EQ(undoNoticeText(true, false, "%s %@ %1$@"), "Redone: %s %@ %1$@");
}

}  // namespace TestFile_controller_app_UndoMenuTest
