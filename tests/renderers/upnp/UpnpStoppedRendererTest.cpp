// SPDX-License-Identifier: GPL-3.0-or-later
// A renderer a test stops (SIGSTOP: a device frozen with its connections open) stays stopped
// until the test itself wakes it, whatever runs beside the test. The kernel wakes every
// process of a process group that becomes orphaned while one of them is stopped (SIGHUP, then
// SIGCONT), and beside a whole suite the programs in the test's group come and go: a frozen
// renderer woken so answers again, and the program under test never meets the fault the test
// meant it to meet.
#include "tests/support/OwnSession.h"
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

class UpnpStoppedRenderer : public ::testing::TestWithParam<::Corvelane::Testing::GroupOrphaning> {};

TEST_P(UpnpStoppedRenderer, StaysStoppedWhenTheTestsProcessGroupIsOrphaned)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const ::Corvelane::Testing::GroupOrphaning& way = GetParam();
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
    const bool orphaned = ::Corvelane::Testing::orphanOwnGroup(way);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(orphaned);
    // The kernel marks a woken process for its parent's wait as it sends SIGCONT.
    EXPECT_EQ(waitpid(renderer.pid(), &status, WNOHANG | WCONTINUED), 0) << renderer.output();
    kill(renderer.pid(), SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(Each, UpnpStoppedRenderer, ::testing::ValuesIn(::Corvelane::Testing::kGroupOrphanings),
                         [](const ::testing::TestParamInfo<::Corvelane::Testing::GroupOrphaning>& info) {
                             return std::string(info.param.id);
                         });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpStoppedRendererTest
}  // namespace Corvelane::Renderers
