#pragma once
// Starting other programs with an argument vector, never through a shell.

#include <sys/types.h>

#include <string>
#include <vector>

namespace Corvelane::Platform {

// Starts argv[0], looked up on PATH, with the given arguments and the process's
// environment. The child starts with no signals blocked and default signal actions, whatever
// the caller has set. Returns its process id, or -1 when it could not be started. Any thread.
pid_t spawnProgram(const std::vector<std::string>& argv);

// Waits for the child to end; its exit status, or -1 when it did not exit normally. Any
// thread.
int waitForProgram(pid_t pid);

}  // namespace Corvelane::Platform
