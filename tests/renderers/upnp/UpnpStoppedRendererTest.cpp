// SPDX-License-Identifier: GPL-3.0-or-later
// A renderer a test stops (SIGSTOP: a device frozen with its connections open) stays stopped
// until the test itself wakes it, whatever runs beside the test. The kernel wakes every
// process of a process group that becomes orphaned while one of them is stopped (SIGHUP, then
// SIGCONT), and beside a whole suite the programs in the test's group come and go: a frozen
// renderer woken so answers again, and the program under test never meets the fault the test
// meant it to meet.
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpStoppedRendererTest {
namespace {

// The two ways the kernel finds a group newly orphaned: the last process of the group whose
// parent is in another group of the session ends, or that parent ends before it.
struct Orphaning {
    const char* id;
    const char* name;
    bool parentEndsFirst;
};

void PrintTo(const Orphaning& c, std::ostream* out)
{
    *out << c.name;
}

const Orphaning kOrphanings[] = {
    {"TheLastLinkEnds", "the group's last process with a parent elsewhere ends", false},
    {"TheLinksParentEnds", "the parent elsewhere of the group's last such process ends first", true},
};

// Makes the calling process's group orphaned the given way: a child in a group of its own
// starts a grandchild that joins the caller's group, the one process of it whose parent is
// elsewhere, and then one of the two ends. Only calls safe after fork in a threaded program.
bool orphanOwnGroup(const Orphaning& way)
{
    const pid_t group = getpgrp();
    int joined[2];   // the link tells its parent it is in the group
    int ready[2];    // the parent tells the test the link is ready, just before it ends
    int release[2];  // closed by the test: the link ends
    if (pipe(joined) != 0 || pipe(ready) != 0 || pipe(release) != 0)
        return false;
    const pid_t linkParent = fork();
    if (linkParent < 0)
        return false;
    if (linkParent == 0) {
        setpgid(0, 0);
        close(ready[0]);
        close(release[1]);
        const pid_t link = fork();
        if (link == 0) {
            char byte = 0;
            if (setpgid(0, group) != 0 || write(joined[1], "j", 1) != 1)
                _exit(1);
            if (way.parentEndsFirst) {
                while (read(release[0], &byte, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(joined[1]);
        char byte = 0;
        if (link < 0 || read(joined[0], &byte, 1) != 1)
            _exit(1);
        int status = 0;
        if (!way.parentEndsFirst && (waitpid(link, &status, 0) != link || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
            _exit(1);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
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

class UpnpStoppedRenderer : public ::testing::TestWithParam<Orphaning> {};

TEST_P(UpnpStoppedRenderer, StaysStoppedWhenTheTestsProcessGroupIsOrphaned)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const Orphaning& way = GetParam();
    // A session of the test's own, whatever group and session ran it: the orphaning below then
    // touches nothing but this test's processes.
    ASSERT_GE(setsid(), 0);
    ::Corvelane::Testing::TempDir home;
    ::Corvelane::Testing::BackgroundPeer renderer({::Corvelane::Testing::scriptedRendererPath(), "--interface", "v0",
                                                   "--udn", "uuid:12121212-3434-5656-7878-909090909090", "--name",
                                                   "StoppedRenderer", "--capture", home.path().string()});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    ASSERT_EQ(kill(renderer.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(renderer.pid(), &status, WUNTRACED), renderer.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    // The hangup reaches this test's own process as well, where it is the kernel's doing alone.
    struct sigaction ignore{};
    struct sigaction before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    const bool orphaned = orphanOwnGroup(way);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(orphaned);
    // The kernel marks a woken process for its parent's wait as it sends SIGCONT.
    EXPECT_EQ(waitpid(renderer.pid(), &status, WNOHANG | WCONTINUED), 0) << renderer.output();
    kill(renderer.pid(), SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(Each, UpnpStoppedRenderer, ::testing::ValuesIn(kOrphanings),
                         [](const ::testing::TestParamInfo<Orphaning>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpStoppedRendererTest
}  // namespace Corvelane::Renderers
