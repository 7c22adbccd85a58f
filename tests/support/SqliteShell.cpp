// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Corvelane::Testing {

namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe()
    {
        if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int which)
    {
        if (ends[which] >= 0) ::close(ends[which]);
        ends[which] = -1;
    }
};

}  // namespace

// The shell started directly, the statements on its standard input and its output read as it
// comes: no shell in between and no script file (a few hundred calls a run, each had cost a
// shell's start and a temporary folder).
std::string sqliteShell(const std::string& path, const std::string& sql)
{
    Pipe input, output;
    if (input.ends[0] < 0 || output.ends[0] < 0) {
        ADD_FAILURE() << "no pipe for the sqlite3 shell: " << std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.ends[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDERR_FILENO);
    std::string batch = "-batch";
    std::string name = "sqlite3";
    std::string file = path;
    char* argv[] = {name.data(), batch.data(), file.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    input.closeEnd(0);
    output.closeEnd(1);
    if (spawned != 0) {
        ADD_FAILURE() << "the sqlite3 shell did not start: " << std::strerror(spawned);
        return {};
    }

    // Both at once: a shell that answers a long script as it reads it would fill its output
    // pipe while we still write.
    const std::string script = sql + "\n";
    std::size_t written = 0;
    std::string text;
    // A shell that ended early makes our write fail rather than end the test program: the
    // signal is held for this thread and taken back afterwards.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    while (output.ends[0] >= 0) {
        pollfd fds[2] = {{output.ends[0], POLLIN, 0}, {input.ends[1], POLLOUT, 0}};
        const nfds_t count = input.ends[1] >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(input.ends[1], script.data() + written, script.size() - written);
            if (n > 0) written += std::size_t(n);
            if (n < 0 || written == script.size()) input.closeEnd(1);
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = ::read(output.ends[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                output.closeEnd(0);
        }
    }
    input.closeEnd(1);
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sql << "\n" << text;
    return text;
}

}  // namespace Corvelane::Testing
