// SPDX-License-Identifier: GPL-3.0-or-later
// A process a test stops (SIGSTOP) stays stopped until the test wakes it, however the test
// started it: the program it holds still while copying its files, a peer frozen as a device
// that answers nothing, or the test's own process stopped while its folder changes. The kernel
// wakes every process of a group that becomes orphaned while one of them is stopped (SIGHUP,
// then SIGCONT), and beside a whole suite the test's group is orphaned whenever the processes
// linking it to the session come and go.

#include "platform/process/Spawn.h"
#include "tests/support/OwnSession.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <tuple>

namespace TestFile_platform_process_StoppedProcessTest {

using namespace Corvelane;

// A process the test stops and the way it was started.
class Stopped {
public:
    virtual ~Stopped() = default;
    // Started and stopped; false when either failed.
    virtual bool startStopped() = 0;
    virtual pid_t pid() const = 0;
};

// As a test starts the program it stops to copy its files.
class SpawnedInASessionOfItsOwn : public Stopped {
public:
    ~SpawnedInASessionOfItsOwn() override
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    bool startStopped() override
    {
        m_pid = Testing::spawnInSessionOfItsOwn({"sleep", "600"}, {"/dev/null", "/dev/null", "/dev/null"});
        return m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0;
    }
    pid_t pid() const override { return m_pid; }

private:
    pid_t m_pid = -1;
};

// As a test that stops its own process does: that process first takes a session of its own.
class StoppingItself : public Stopped {
public:
    ~StoppingItself() override
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    bool startStopped() override
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (!Testing::takeASessionOfItsOwn()) _exit(2);
            raise(SIGSTOP);
            _exit(0);
        }
        return m_pid > 0;
    }
    pid_t pid() const override { return m_pid; }

private:
    pid_t m_pid = -1;
};

// As a test starts a peer (a renderer it freezes).
class BackgroundPeer : public Stopped {
public:
    ~BackgroundPeer() override
    {
        if (m_peer && m_peer->pid() > 0) ::kill(m_peer->pid(), SIGCONT);
    }
    bool startStopped() override
    {
        m_peer = std::make_unique<Testing::BackgroundPeer>(std::vector<std::string>{"sleep", "600"});
        return m_peer->pid() > 0 && ::kill(m_peer->pid(), SIGSTOP) == 0;
    }
    pid_t pid() const override { return m_peer ? m_peer->pid() : -1; }

private:
    std::unique_ptr<Testing::BackgroundPeer> m_peer;
};

struct Way {
    const char* id;
    const char* name;
    std::unique_ptr<Stopped> (*make)();
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

const Way kWays[] = {
    {"SpawnedInASessionOfItsOwn", "a program spawned in a session of its own",
     [] { return std::unique_ptr<Stopped>(new SpawnedInASessionOfItsOwn); }},
    {"StoppingItself", "a process that takes a session of its own and stops itself",
     [] { return std::unique_ptr<Stopped>(new StoppingItself); }},
    {"BackgroundPeer", "a peer started in the background",
     [] { return std::unique_ptr<Stopped>(new BackgroundPeer); }},
};

// The one-letter state /proc gives the process ("T" stopped), "gone" when it has none.
std::string stateOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return "gone";
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return "unreadable";
    return line.substr(close + 2, 1);
}

class StoppedProcess : public ::testing::TestWithParam<std::tuple<Way, Testing::GroupOrphaning>> {};

TEST_P(StoppedProcess, StaysStoppedWhenTheTestsProcessGroupIsOrphaned)
{
    // A process leading its group (a shell's job) cannot take a new session: it runs the case
    // again as its child, which can.
    if (getpgrp() == getpid()) {
        const pid_t again = Platform::spawnProgram(
            {"/proc/self/exe", "--gtest_filter=" + Testing::currentTestName()});
        ASSERT_GT(again, 0);
        ASSERT_EQ(Platform::waitForProgram(again), 0);
        return;
    }
    // A session of the test's own stands for the group the runner started the test in: the
    // orphaning below then touches nothing but this test's processes.
    ASSERT_GE(setsid(), 0);
    const auto& [way, orphaning] = GetParam();
    const std::unique_ptr<Stopped> stopped = way.make();
    ASSERT_TRUE(stopped->startStopped());
    int status = 0;
    ASSERT_EQ(waitpid(stopped->pid(), &status, WUNTRACED), stopped->pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << status;

    // The hangup reaches this test's own process as well, where it is the kernel's doing alone.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    const bool orphaned = Testing::orphanOwnGroup(orphaning);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(orphaned);

    EXPECT_EQ(stateOf(stopped->pid()), "T");
    // The kernel marks a woken process for its parent's wait as it sends SIGCONT.
    EXPECT_EQ(waitpid(stopped->pid(), &status, WNOHANG | WCONTINUED), 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Each, StoppedProcess,
                         ::testing::Combine(::testing::ValuesIn(kWays), ::testing::ValuesIn(Testing::kGroupOrphanings)),
                         [](const ::testing::TestParamInfo<std::tuple<Way, Testing::GroupOrphaning>>& info) {
                             return std::string(std::get<0>(info.param).id) + "_" + std::get<1>(info.param).id;
                         });

}  // namespace TestFile_platform_process_StoppedProcessTest
