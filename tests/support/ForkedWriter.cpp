// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ForkedWriter.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Corvelane::Testing {

// Ties a forked child to its parent by a pipe: the child gets the writing end, and the parent gets
// a pid and reading end that killWriter later kills, reaps and closes.
ForkedWriter forkWriter(const std::function<void(int reportFd)>& body)
{
    ForkedWriter writer;
    int fds[2];
    if (pipe(fds) != 0)
        return writer;
    writer.pid = fork();
    if (writer.pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(3);
    }
    close(fds[1]);
    if (writer.pid < 0)
        close(fds[0]);
    else
        writer.reports = fds[0];
    return writer;
}

int killWriter(ForkedWriter& writer)
{
    int status = 0;
    if (writer.pid > 0) {
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, &status, 0);
        // Clearing both fields makes a second call harmless: it returns status 0.
        writer.pid = -1;
    }
    if (writer.reports >= 0) {
        close(writer.reports);
        writer.reports = -1;
    }
    return status;
}

}  // namespace Corvelane::Testing
