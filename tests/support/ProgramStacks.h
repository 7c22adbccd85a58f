// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a program a test is about to end was doing: every thread's stack, read with gdb while it
// still runs, so that an entry that ran out its time once says where it waited.

#include <string>
#include <sys/types.h>
#include <vector>

namespace Corvelane::Testing {

// The processes below `root` (its children, theirs, and so on) whose executable is `program`.
std::vector<pid_t> processesBelowRunning(pid_t root, const std::string& program);

// Every thread's stack of `pid`, as gdb reads it (bounded in time and size), led by a line that
// names the process; a line saying why when it could not be read.
std::string threadStacks(pid_t pid);

}  // namespace Corvelane::Testing
