// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting other programs with an argument vector, never through a shell.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Corvelane::Platform {

// Starts argv[0], looked up on PATH, with the given arguments and the process's
// environment. The child starts with no signals blocked and default signal actions, whatever
// the caller has set. Returns its process id, or -1 when it could not be started. Any thread.
// Paths the child's standard streams are opened on; an empty path keeps the caller's.
struct SpawnRedirects {
    std::string standardInput;
    std::string standardOutput;  // created or truncated
    std::string standardError;   // created or truncated
};
pid_t spawnProgram(const std::vector<std::string>& argv, const SpawnRedirects& redirects = {});

// Replaces this process with the program at the path argv[0] (not looked up on PATH) and
// the given arguments, with no signal blocked: the way the program starts itself again once
// its run has ended, so the new run never meets the old one. Returns -1, errno kept, only
// when that failed. Main thread, with no other work left.
int replaceProgram(const std::vector<std::string>& argv);

// Waits for the child to end; its exit status, or -1 when it did not exit normally. Any
// thread.
int waitForProgram(pid_t pid);

// The same for at most `limit`: a child still running then is killed and reaped, and -1 is
// returned, so a program that hangs never holds its caller. Any thread.
int waitForProgramWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace Corvelane::Platform
