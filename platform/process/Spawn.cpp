// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>

// Starts child programs, replaces the running one, and collects exit codes. A pid from
// spawnProgram must reach one of the two waiting functions, which reap the child; after that the
// pid may belong to another process. Both give the exit code, or -1 when the child was ended by a
// signal or couldn't be waited for.
extern char** environ;

namespace Corvelane::Platform {

pid_t spawnProgram(const std::vector<std::string>& argv, const SpawnRedirects& redirects)
{
    if (argv.empty() || argv.front().empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The program blocks SIGINT and SIGTERM in every thread to read them itself; a child
    // must not inherit that, or it could never be stopped.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across an exec, so these are put back to their default
    // action; clearing the mask alone would not do that.
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child, so the caller's own descriptors stay as they are. An
    // empty path leaves that stream inherited.
    if (!redirects.standardInput.empty())
        posix_spawn_file_actions_addopen(&actions, 0, redirects.standardInput.c_str(), O_RDONLY, 0);
    if (!redirects.standardOutput.empty())
        posix_spawn_file_actions_addopen(&actions, 1, redirects.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!redirects.standardError.empty())
        posix_spawn_file_actions_addopen(&actions, 2, redirects.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    pid_t pid = -1;
    // A name without a slash is searched for in PATH. Failure comes back as the result, not
    // through errno.
    const int result = posix_spawnp(&pid, args.front(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? pid : -1;
}

int replaceProgram(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The blocked quit signals would outlive the exec; the new run sets its own mask.
    sigset_t none;
    sigemptyset(&none);
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &none, &previous);
    ::execv(args.front(), args.data());
    // Reached only when execv failed. Its errno is kept across the mask's restoring, so the caller
    // reads the exec's reason.
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return -1;
}

int waitForProgram(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // An exit with 3 gives 3; an end by SIGKILL gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitForProgramWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // A descriptor that becomes readable when the child ends: the wait sleeps until then or
    // the limit, with no polling loop; without one (an old kernel) it looks every 10 ms.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (true) {
        int status = 0;
        // Looks before the time is checked, so a child that has already ended gives its code even
        // with a limit of 0.
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            if (ended >= 0) ::close(ended);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (got < 0 && errno != EINTR) {
            if (ended >= 0) ::close(ended);
            return -1;
        }
        // Rounds down to whole milliseconds: 0.6 ms left counts as 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (ended >= 0) {
            pollfd watch{ended, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(left.count()));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10) * 1000));
        }
    }
    if (ended >= 0) ::close(ended);
    ::kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie. Its status is dropped: running
    // out of time gives -1.
    waitForProgram(pid);
    return -1;
}

}  // namespace Corvelane::Platform
