// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/UndoStack.h"

namespace Corvelane::Controller {

namespace {

// Set by reportFailure while an action runs on this thread: the actions run on the thread
// that asked for the undo, and one may run another stack's undo inside its own.
thread_local bool* t_runFailed = nullptr;

}  // namespace

void UndoStack::m_append(std::deque<Entry>& side, Entry entry, std::deque<Entry>& forgotten)
{
    side.push_back(std::move(entry));
    // The oldest edits go first: each entry holds what its inverse writes back, and a session
    // of many edits (every double-click replaces the queue) would otherwise keep them all.
    while (side.size() > kMaxEntries) {
        forgotten.push_back(std::move(side.front()));
        side.pop_front();
    }
}

void UndoStack::push(std::string name, Action action)
{
    // What the history lets go is freed after the lock: an entry may hold a whole queue.
    std::deque<Entry> forgotten;
    {
        std::lock_guard lock(m_mutex);
        m_append(m_undo, Entry{std::move(name), std::move(action)}, forgotten);
        for (Entry& entry : m_redo) forgotten.push_back(std::move(entry));
        m_redo.clear();
    }
    m_tell();
}

void UndoStack::pushRedo(Action action)
{
    std::deque<Entry> forgotten;
    if (m_undoing.load() > 0) {
        std::lock_guard lock(m_mutex);
        m_append(m_redo, Entry{m_currentName, std::move(action)}, forgotten);
    } else if (m_redoing.load() > 0) {
        std::lock_guard lock(m_mutex);
        m_append(m_undo, Entry{m_currentName, std::move(action)}, forgotten);
    }
}

UndoStack::Outcome UndoStack::m_run(std::deque<Entry>& from, std::atomic<int>& running)
{
    Action action;
    {
        // The emptiness check and the pop are one step: two threads undoing at once each
        // take their own entry or find none.
        std::lock_guard lock(m_mutex);
        if (from.empty()) return Outcome::nothing;
        running.fetch_add(1);
        m_currentName = from.back().name;
        action = std::move(from.back().action);
        from.pop_back();
    }
    bool failed = false;
    struct Done {
        std::atomic<int>& running;
        bool* outerFailed;
        const UndoStack& stack;
        ~Done()
        {
            running.fetch_sub(1);
            t_runFailed = outerFailed;
            stack.m_tell();
        }
    } done{running, t_runFailed, *this};
    t_runFailed = &failed;
    if (action) action();
    return failed ? Outcome::failed : Outcome::done;
}

bool UndoStack::undo()
{
    return m_run(m_undo, m_undoing) != Outcome::nothing;
}

bool UndoStack::redo()
{
    return m_run(m_redo, m_redoing) != Outcome::nothing;
}

UndoStack::Outcome UndoStack::undoWithOutcome()
{
    return m_run(m_undo, m_undoing);
}

UndoStack::Outcome UndoStack::redoWithOutcome()
{
    return m_run(m_redo, m_redoing);
}

void UndoStack::reportFailure()
{
    if (t_runFailed) *t_runFailed = true;
}

std::string UndoStack::undoName() const
{
    std::lock_guard lock(m_mutex);
    return m_undo.empty() ? std::string() : m_undo.back().name;
}

std::string UndoStack::redoName() const
{
    std::lock_guard lock(m_mutex);
    return m_redo.empty() ? std::string() : m_redo.back().name;
}

bool UndoStack::canUndo() const
{
    std::lock_guard lock(m_mutex);
    return !m_undo.empty();
}

bool UndoStack::canRedo() const
{
    std::lock_guard lock(m_mutex);
    return !m_redo.empty();
}

std::size_t UndoStack::undoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_undo.size();
}

std::size_t UndoStack::redoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_redo.size();
}

void UndoStack::clear()
{
    if (isUndoing() || isRedoing()) return;
    std::deque<Entry> undo;
    std::deque<Entry> redo;
    {
        std::lock_guard lock(m_mutex);
        undo.swap(m_undo);
        redo.swap(m_redo);
    }
    m_tell();
    // The entries' captures are destroyed outside the lock: a snapshot may hold the last
    // reference to a large list.
}

}  // namespace Corvelane::Controller
