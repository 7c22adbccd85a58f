// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping a process a test stops (SIGSTOP: a program held still while its files are copied, a
// device frozen with its connections open) stopped until the test itself wakes it. The kernel
// wakes every process of a process group that becomes orphaned while one of them is stopped
// (SIGHUP, then SIGCONT), and beside a whole suite the processes in the test's group come and
// go: a stopped process must be in a session of its own, where nothing the others do reaches.

#include "platform/process/Spawn.h"

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Starts argv as Platform::spawnProgram does (looked up on PATH, no signal blocked, the
// redirects given), in a new session of which it is the leader. Its id, or -1. Any thread.
pid_t spawnInSessionOfItsOwn(const std::vector<std::string>& argv, const Platform::SpawnRedirects& redirects = {});

// Puts the calling process, which is to stop itself, in a new session of its own; true when it
// now is in a group no process outside it belongs to (a process already leading its group, as
// one a shell started as a job, keeps that group). Safe after fork in a threaded program.
bool takeASessionOfItsOwn();

// The two ways the kernel finds a group newly orphaned: the last process of the group whose
// parent is in another group of the session ends, or that parent ends before it.
struct GroupOrphaning {
    const char* id;
    const char* name;
    bool parentEndsFirst;
};
inline constexpr GroupOrphaning kGroupOrphanings[] = {
    {"TheLastLinkEnds", "the group's last process with a parent elsewhere ends", false},
    {"TheLinksParentEnds", "the parent elsewhere of the group's last such process ends first", true},
};
inline void PrintTo(const GroupOrphaning& way, std::ostream* out)
{
    *out << way.name;
}

// Makes the calling process's group orphaned the given way: a child in a group of its own
// starts a grandchild that joins the caller's group, the one process of it whose parent is
// elsewhere, and then one of the two ends. The caller is to be in a session of its own
// (setsid), so that nothing but its own processes is touched, and to ignore SIGHUP, which the
// kernel sends it too when its group holds a stopped process. Only calls safe after fork in a
// threaded program. False when the group could not be so made.
bool orphanOwnGroup(const GroupOrphaning& way);

}  // namespace Corvelane::Testing
