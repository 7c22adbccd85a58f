// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's one undo/redo history. Every undoable edit records a named inverse here;
// the Edit menu, the main window and the remote control run undo and redo through it.
// Nothing of it is saved.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace Corvelane::Controller {

class UndoStack {
public:
    using Action = std::function<void()>;

    // Records an edit's inverse under its display name and forgets everything redoable.
    // Any thread.
    void push(std::string name, Action action);
    // Called by a running undo (redo) action to record its own inverse: it lands on the redo
    // (undo) side under the name of the entry being run. Outside an undo or redo it is
    // dropped. Any thread, also one an action waits for.
    void pushRedo(Action action);
    // Pops the top entry and runs it on the calling thread, never under the lock, so the
    // action may use the stack itself. False when there was nothing to run. An exception of
    // the action reaches the caller; the flags are cleared all the same. Any thread.
    bool undo();
    bool redo();

    // What a run came to: nothing to run, the change made, or an action that said it could
    // not make its change (a row gone, a file that would not take its tags).
    enum class Outcome { nothing, done, failed };
    Outcome undoWithOutcome();
    Outcome redoWithOutcome();
    // Called by a running undo or redo action whose change could not be made: the run then
    // ends as failed. Elsewhere it does nothing. The thread the action runs on.
    void reportFailure();

    // The display name of the top entry; empty when there is none. Any thread.
    std::string undoName() const;
    std::string redoName() const;
    bool canUndo() const;
    bool canRedo() const;
    std::size_t undoCount() const;
    std::size_t redoCount() const;
    // True while an undo (redo) action runs on any thread. Any thread.
    bool isUndoing() const { return m_undoing.load() > 0; }
    bool isRedoing() const { return m_redoing.load() > 0; }
    // Empties both sides, unless an action is running (it may still record its inverse).
    // Any thread.
    void clear();
    // Told after every change of either side (an edit recorded, an undo or redo run, the
    // history emptied), on the thread that made it, outside the lock: the Edit menu renames
    // its items. Set once, before the stack is used.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

    // How many edits each side keeps; older ones are forgotten.
    static constexpr std::size_t kMaxEntries = 100;

private:
    void m_tell() const
    {
        if (m_changed) m_changed();
    }
    struct Entry {
        std::string name;
        Action action;
    };
    Outcome m_run(std::deque<Entry>& from, std::atomic<int>& running);
    // Appends under the lock; the oldest entries past kMaxEntries move to `forgotten`, which
    // the caller frees once the lock is let go.
    static void m_append(std::deque<Entry>& side, Entry entry, std::deque<Entry>& forgotten);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_undo;
    std::deque<Entry> m_redo;
    std::string m_currentName;
    // Counts rather than flags: two threads may each run an action, and the first to finish
    // must not clear the state of the other.
    std::atomic<int> m_undoing{0};
    std::atomic<int> m_redoing{0};
    std::function<void()> m_changed;
};

}  // namespace Corvelane::Controller
