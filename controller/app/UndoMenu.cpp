// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/UndoMenu.h"

#include "controller/app/UndoStack.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Controller {

namespace {

// The notice was sized for a fixed buffer.
constexpr std::size_t kUndoNoticeBytes = 511;
constexpr double kUndoNoticeSeconds = 4;

}  // namespace

std::string undoNoticeText(bool redo, bool failed, const std::string& name)
{
    // The two flags pick one of four keys: redo true and failed false gives "RedoActionDone".
    const char* key = redo ? (failed ? "RedoActionFailed" : "RedoActionDone")
                           : (failed ? "UndoActionFailed" : "UndoActionDone");
    return Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString(key), {name}), kUndoNoticeBytes);
}

UndoMenu::UndoMenu(UndoStack& stack, InfoLine infoLine) : m_stack(stack), m_infoLine(std::move(infoLine)) {}

bool UndoMenu::canUndo() const { return m_stack.canUndo(); }
bool UndoMenu::canRedo() const { return m_stack.canRedo(); }
std::string UndoMenu::undoActionName() const { return m_stack.undoName(); }
std::string UndoMenu::redoActionName() const { return m_stack.redoName(); }
bool UndoMenu::isUndoing() const { return m_stack.isUndoing(); }
bool UndoMenu::isRedoing() const { return m_stack.isRedoing(); }

void UndoMenu::undo()
{
    // The name has to be read before the run: the run pops the entry, and the top name would then
    // belong to the next older action, or be empty.
    const std::string name = m_stack.undoName();
    const UndoStack::Outcome outcome = m_stack.undoWithOutcome();
    // `nothing` means the undo side was empty and no action ran, so neither the log nor the info
    // line gets a notice. A failed action did run and is told.
    if (outcome == UndoStack::Outcome::nothing) return;
    m_tell(undoNoticeText(false, outcome == UndoStack::Outcome::failed, name));
}

void UndoMenu::redo()
{
    // As in undo(), the name is taken while the entry is still on top of its side.
    const std::string name = m_stack.redoName();
    const UndoStack::Outcome outcome = m_stack.redoWithOutcome();
    if (outcome == UndoStack::Outcome::nothing) return;
    m_tell(undoNoticeText(true, outcome == UndoStack::Outcome::failed, name));
}

void UndoMenu::m_tell(const std::string& notice)
{
    // The action has run by now, files and rows: the log says so, for whoever waits on it.
    logMessage("Undo menu: " + notice, Util::LogInfo);
    // An empty InfoLine is allowed: the notice is then only logged. Calling an empty std::function
    // would throw.
    if (m_infoLine) m_infoLine(notice, kUndoNoticeSeconds);
}

void UndoMenu::removeAllActions()
{
    // The stack ignores this while an undo or redo is running on some thread, so the history may
    // still hold entries afterwards.
    m_stack.clear();
}

}  // namespace Corvelane::Controller
