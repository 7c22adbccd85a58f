// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/OwnSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Corvelane::Testing {

pid_t spawnInSessionOfItsOwn(const std::vector<std::string>& argv, const Platform::SpawnRedirects& redirects)
{
    if (argv.empty() || argv.front().empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // As Platform::spawnProgram: the test program may block or ignore signals the child must
    // meet as any program does.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!redirects.standardInput.empty())
        posix_spawn_file_actions_addopen(&actions, 0, redirects.standardInput.c_str(), O_RDONLY, 0);
    if (!redirects.standardOutput.empty())
        posix_spawn_file_actions_addopen(&actions, 1, redirects.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!redirects.standardError.empty())
        posix_spawn_file_actions_addopen(&actions, 2, redirects.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, args.front(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? pid : -1;
}

bool takeASessionOfItsOwn()
{
    if (setsid() >= 0) return true;
    return getpgrp() == getpid();
}

bool orphanOwnGroup(const GroupOrphaning& way)
{
    const pid_t group = getpgrp();
    int joined[2];   // the link tells its parent it is in the group
    int ready[2];    // the parent tells the caller the link is ready, just before it ends
    int release[2];  // closed by the caller: the link ends
    if (pipe(joined) != 0 || pipe(ready) != 0 || pipe(release) != 0) return false;
    const pid_t linkParent = fork();
    if (linkParent < 0) return false;
    if (linkParent == 0) {
        setpgid(0, 0);
        close(ready[0]);
        close(release[1]);
        const pid_t link = fork();
        if (link == 0) {
            char byte = 0;
            if (setpgid(0, group) != 0 || write(joined[1], "j", 1) != 1) _exit(1);
            if (way.parentEndsFirst) {
                while (read(release[0], &byte, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(joined[1]);
        char byte = 0;
        if (link < 0 || read(joined[0], &byte, 1) != 1) _exit(1);
        int status = 0;
        if (!way.parentEndsFirst &&
            (waitpid(link, &status, 0) != link || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
            _exit(1);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        _exit(0);
    }
    close(joined[0]);
    close(joined[1]);
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    const bool linked = read(ready[0], &byte, 1) == 1;
    int status = 0;
    waitpid(linkParent, &status, 0);
    // The link, a child of init once its parent ended first, ends as this pipe closes.
    close(release[1]);
    close(ready[0]);
    return linked && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Corvelane::Testing
