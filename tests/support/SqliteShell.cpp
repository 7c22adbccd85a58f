// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SqliteShell.h"

#include "platform/process/PipeSignalHeld.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Corvelane::Testing {

namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    // Without `make`, two ends to be given (closed with the pipe as well).
    explicit Pipe(bool make = true)
    {
        if (make && ::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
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

// The shell started with `arguments` after "-batch", its standard input the write end it
// gives back in `input` and its output and errors the read end in `output`; the pid, or -1
// (the test failed) when it did not start.
pid_t startShell(const std::vector<std::string>& arguments, int& input, int& output)
{
    Pipe in, out;
    if (in.ends[0] < 0 || out.ends[0] < 0) {
        ADD_FAILURE() << "no pipe for the sqlite3 shell: " << std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.ends[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDERR_FILENO);
    std::vector<std::string> words{"sqlite3", "-batch"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "the sqlite3 shell did not start: " << std::strerror(spawned);
        return -1;
    }
    // Ours close on exec: a later child of the test holds neither, and the shell sees its
    // input end when we close it.
    input = std::exchange(in.ends[1], -1);
    output = std::exchange(out.ends[0], -1);
    return pid;
}

}  // namespace

// The shell started directly, the statements on its standard input and its output read as it
// comes: no shell in between and no script file (a few hundred calls a run, each had cost a
// shell's start and a temporary folder).
std::string sqliteShell(const std::string& path, const std::string& sql)
{
    Pipe input(false), output(false);
    const pid_t pid = startShell({path}, input.ends[1], output.ends[0]);
    if (pid < 0) return {};

    // Both at once: a shell that answers a long script as it reads it would fill its output
    // pipe while we still write.
    const std::string script = sql + "\n";
    std::size_t written = 0;
    std::string text;
    {
        const Platform::PipeSignalHeld held;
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
    }
    input.closeEnd(1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sql << "\n" << text;
    return text;
}

SqliteShellPeer::SqliteShellPeer()
{
    m_pid = startShell({}, m_input, m_output);
}

SqliteShellPeer::~SqliteShellPeer()
{
    if (m_input >= 0) ::close(m_input);
    if (m_output >= 0) ::close(m_output);
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string SqliteShellPeer::ask(const std::string& path, const std::string& sql)
{
    if (m_input < 0 || m_output < 0) {
        ADD_FAILURE() << "the sqlite3 shell is not running";
        return {};
    }
    if (path.find('\'') != std::string::npos || path.find('\n') != std::string::npos) {
        ADD_FAILURE() << "a path the shell's .open cannot take: " << path;
        return {};
    }
    // The end of each answer: a line no statement of the caller's prints.
    static constexpr std::string_view kEnd = "-- end of the answer --";
    // The file is closed again before the answer ends, as the shell of a call of its own
    // closes it by ending: the caller goes on to change it.
    const std::string request =
        ".open '" + path + "'\n" + sql + "\n.open ':memory:'\n.print '" + std::string(kEnd) + "'\n";
    // The requests are small and each answer is read before the next is written: the shell
    // never waits on a full output pipe while we write.
    std::size_t written = 0;
    {
        const Platform::PipeSignalHeld held;
        while (written < request.size()) {
            const ssize_t n = ::write(m_input, request.data() + written, request.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += std::size_t(n);
        }
    }
    if (written < request.size()) {
        ADD_FAILURE() << "the sqlite3 shell took no more statements: " << std::strerror(errno);
        return {};
    }
    const std::string end = std::string(kEnd) + "\n";
    for (;;) {
        if (const std::size_t at = m_pending.find(end); at != std::string::npos &&
                                                        (at == 0 || m_pending[at - 1] == '\n')) {
            std::string text = m_pending.substr(0, at);
            m_pending.erase(0, at + end.size());
            return text;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "the sqlite3 shell ended before it answered:\n" << sql << "\n" << m_pending;
            return std::exchange(m_pending, {});
        }
        m_pending.append(buffer, std::size_t(n));
    }
}

}  // namespace Corvelane::Testing
