// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program tests hold the start's background work at one named place, to act while it has
// not gone past it on any machine, however fast or loaded: CORVELANE_HOLD_START_SYNC is
// "PLACE:PIPE", and the first thread to arrive at PLACE opens PIPE for reading, which waits for
// the session to open it for writing, and goes on once the session has closed it. Every later
// arrival, and every run without the variable, goes straight on.

namespace Corvelane::Platform {

// Places: "walk" (the watcher's walk of the tree below a watched folder, before it begins),
// "volumes" (a synchronisation pass whose walk found other file systems mounted below its
// folder, before it has them watched), "scan" (a pass with its rows read, before it looks at
// the first file), "write" (a pass whose changed tracks are written, before it removes the
// vanished ones and stamps its folders), "publish" (a pass with all its writes made, before
// the lists hear its changes) and "sweep" (the sweep of the rows no track uses, after a pass
// that wrote, with the albums swept and the artists not yet). Any thread.
void waitWhereTestsHold(const char* place);

// Waits until a test has opened the pipe at `path` for writing and closed it again: the
// let-go of every hold above and of the library's start check. Any thread.
void waitUntilPipeLetsGo(const char* path);

}  // namespace Corvelane::Platform
