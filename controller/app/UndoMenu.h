// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Edit menu's view of the application's one undo history: whether Undo and Redo are
// enabled and what they are called, running them with the info line that tells what was
// done or that it could not be done, and emptying the history. The toolkit's menu items
// call these; nothing here knows a toolkit.

#include <functional>
#include <string>

namespace Corvelane::Controller {

class UndoStack;

class UndoMenu {
public:
    // Shows a text on the info line for some seconds. Main thread.
    using InfoLine = std::function<void(const std::string& text, double seconds)>;

    // The stack outlives the menu.
    UndoMenu(UndoStack& stack, InfoLine infoLine);

    bool canUndo() const;
    bool canRedo() const;
    // The name of the action each item would run; empty when there is none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    bool isUndoing() const;
    bool isRedoing() const;

    // Runs the top action and says so on the info line ("Undone: …"), or that it failed; with
    // nothing to run, nothing happens. Main thread.
    void undo();
    void redo();
    // Empties both sides, unless an action is running.
    void removeAllActions();

private:
    // Logs the notice of an action that ran and shows it in the info line.
    void m_tell(const std::string& notice);

    UndoStack& m_stack;
    InfoLine m_infoLine;
};

// The info line of a finished undo or redo of the action `name`: the translated text with the
// name as its value (never as its format), cut to 511 bytes between two characters.
std::string undoNoticeText(bool redo, bool failed, const std::string& name);

}  // namespace Corvelane::Controller
