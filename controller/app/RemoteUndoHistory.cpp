// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/RemoteUndoHistory.h"

#include "controller/app/UndoStack.h"

namespace Corvelane::Controller {

namespace {

// Passes the remote undo calls on to the application's stack, which it keeps alive through its
// shared pointer. Counts and names are read afresh at each call, so a count and a name asked one
// after the other may belong to different states if the stack changes in between.
class UndoStackHistory final : public Remote::RemoteUndoHistory {
public:
    explicit UndoStackHistory(std::shared_ptr<UndoStack> stack) : m_stack(std::move(stack)) {}
    // An action that could not make its change is no success for the client either.
    bool undo() override { return m_stack->undoWithOutcome() == UndoStack::Outcome::done; }
    bool redo() override { return m_stack->redoWithOutcome() == UndoStack::Outcome::done; }
    std::size_t undoCount() const override { return m_stack->undoCount(); }
    std::size_t redoCount() const override { return m_stack->redoCount(); }
    std::string undoName() const override { return m_stack->undoName(); }
    std::string redoName() const override { return m_stack->redoName(); }

private:
    std::shared_ptr<UndoStack> m_stack;
};

}  // namespace

std::shared_ptr<Remote::RemoteUndoHistory> remoteUndoHistory(std::shared_ptr<UndoStack> stack)
{
    // The adapter dereferences its stack unchecked, so none is made around a null one.
    if (!stack) return nullptr;
    return std::make_shared<UndoStackHistory>(std::move(stack));
}

}  // namespace Corvelane::Controller
