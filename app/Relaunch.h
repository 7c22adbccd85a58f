// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting the program again after a change that takes effect at the next start (the
// interface language, the library's collation, maintenance and relocation at the next
// start). The run ends through the ordinary quit, which saves everything; once it has ended
// cleanly the process becomes a new run of our own executable with the same arguments. No
// shell is involved and no path is spliced into a command.

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::App {

// Keeps our executable (the target of /proc/self/exe, read now) and the arguments of this
// run. At the very start of the run.
void rememberCommandLine(int argc, char** argv);
// {executable, arguments...}; empty when the executable could not be read.
std::vector<std::string> relaunchCommandLine();

// Asks for a new run once this one has ended. Any thread.
void requestRelaunch();
bool relaunchRequested();

// What starts the new run; Platform::replaceProgram unless a test sets a recording one
// (null restores it). Returns -1 when it failed.
using RelaunchSpawner = std::function<int(const std::vector<std::string>& argv)>;
void setRelaunchSpawner(RelaunchSpawner spawner);

// At the very end of the run: the new run when one was asked for and this one ended with
// status 0 (a failed save keeps the old state on screen for the user). Returns the status to
// end with: `exitStatus`, or 1 when the new run could not be started.
int relaunchIfRequested(int exitStatus);

}  // namespace Corvelane::App
