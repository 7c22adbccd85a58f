// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A writer process for tests that kill it at a moment it reports: forked from the calling
// thread alone, it runs `body` with the writing end of a pipe and must end with _exit, never
// returning into the test; the test keeps the reading end and reads the reports from it.

#include <functional>

#include <sys/types.h>

namespace Corvelane::Testing {

struct ForkedWriter {
    pid_t pid = -1;     // -1 when the fork failed
    int reports = -1;   // the reading end
};

ForkedWriter forkWriter(const std::function<void(int reportFd)>& body);

// Kills the writer (if it is still running), waits for it and closes the reading end; its
// wait status.
int killWriter(ForkedWriter& writer);

}  // namespace Corvelane::Testing
