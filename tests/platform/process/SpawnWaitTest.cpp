// SPDX-License-Identifier: GPL-3.0-or-later
// A bounded wait for another program: its exit status when it ends in time; a program that
// hangs is killed and reaped at the bound, so its caller goes on.

#include "platform/process/Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <vector>

namespace TestFile_platform_process_SpawnWaitTest {

using namespace Corvelane;

TEST(SpawnWait, AProgramEndingInTimeGivesItsStatusAndOneThatHangsIsKilledAtTheBound)
{
    struct Case {
        const char* behaviour;
        std::vector<std::string> argv;
        int status;
    };
    const std::vector<Case> cases = {
        {"ends at once, well", {"true"}, 0},
        {"ends at once, failing", {"false"}, 1},
        {"ends with a status of its own after a moment", {"sh", "-c", "sleep 0.2; exit 7"}, 7},
        {"killed by a signal of its own", {"sh", "-c", "kill -9 $$"}, -1},
        {"never ends: killed at the bound", {"sleep", "600"}, -1},
        {"never ends and ignores the polite signals", {"sh", "-c", "trap '' TERM INT HUP; sleep 600"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const pid_t pid = Platform::spawnProgram(c.argv, {"/dev/null", "/dev/null", "/dev/null"});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Platform::waitForProgramWithin(pid, std::chrono::seconds(2)), c.status);
        // Reaped either way: no such process is left, not even a zombie.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

}  // namespace TestFile_platform_process_SpawnWaitTest
