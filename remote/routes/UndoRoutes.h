// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes that share the application's one undo history with a client: the names an
// undo and a redo would act on, and either action. The history guards itself, so they
// answer on the handler threads without a main-queue job.

#include <cstddef>
#include <string>

namespace Corvelane::Remote {

class RemoteServer;

// What the routes need of the undo history. Any thread.
class RemoteUndoHistory {
public:
    virtual ~RemoteUndoHistory() = default;
    // Runs the top action of that side on the calling thread; false when the side is empty.
    // An exception of the action reaches the caller.
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual std::size_t undoCount() const = 0;
    virtual std::size_t redoCount() const = 0;
    // The display name on top of that side; empty when the side is empty.
    virtual std::string undoName() const = 0;
    virtual std::string redoName() const = 0;
};

// Registers GET /undo/actions, POST /undo/undo and POST /undo/redo. Before the server
// starts.
void addUndoRoutes(RemoteServer& server);

// {"undoActionName":...,"redoActionName":...}, each member only when its side holds an
// action, each value at most 511 bytes; "{}" without a history.
std::string undoActionsJson(const RemoteUndoHistory* history);

}  // namespace Corvelane::Remote
