// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's life without windows: the launch sequence, the main run loop until a quit
// request or SIGINT/SIGTERM/SIGHUP, and the shutdown in order, the log last.

namespace Corvelane::App {

// Runs the whole program on the calling thread (which becomes the main thread) and returns
// its exit status.
int runApplication(int argc, char** argv);

// Ask the running program to quit. Any thread.
void requestQuit();

}  // namespace Corvelane::App
