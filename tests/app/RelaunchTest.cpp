// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Relaunch.h"

#include "platform/process/Spawn.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace TestFile_app_RelaunchTest {

using namespace Corvelane;

// A recording stub stands in for the spawner, so nothing is really started; each step asks, ends
// with a status and checks what the stub received.
TEST(Relaunch, StartsOurOwnExecutableWithTheSameArgumentsOnlyAfterACleanEnd)
{
    // A file name that a shell would run code from, or split.
    std::string awkward = "/tmp/it's $(touch /tmp/pwned) `id` ; x.flac";
    std::string headless = "--headless";
    std::string program = "corvelane";
    // The pointers lead into the strings above, and the count of 3 leaves out the closing null.
    char* argv[] = {program.data(), headless.data(), awkward.data(), nullptr};
    App::rememberCommandLine(3, argv);
    std::vector<std::vector<std::string>> started;
    App::setRelaunchSpawner([&](const std::vector<std::string>& line) {
        started.push_back(line);
        return 0;
    });

    EXPECT_EQ(App::relaunchIfRequested(0), 0);
    EXPECT_TRUE(started.empty()) << "nothing was asked for";

    App::requestRelaunch();
    EXPECT_EQ(App::relaunchIfRequested(1), 1);
    EXPECT_TRUE(started.empty()) << "a run that could not save keeps its state on screen";

    // Asked afresh, so this step holds whether or not the failed run used up the earlier request.
    App::requestRelaunch();
    EXPECT_TRUE(App::relaunchRequested());
    EXPECT_EQ(App::relaunchIfRequested(0), 0);
    ASSERT_EQ(started.size(), 1u);
    // The first element is the running executable's resolved path, not the "corvelane" given as
    // argv[0]; the awkward name must stay one unchanged element.
    const std::vector<std::string> expected = {std::filesystem::read_symlink("/proc/self/exe").string(), headless, awkward};
    EXPECT_EQ(started.front(), expected);
    EXPECT_FALSE(App::relaunchRequested());

    App::requestRelaunch();
    App::setRelaunchSpawner([](const std::vector<std::string>&) { return -1; });
    EXPECT_EQ(App::relaunchIfRequested(0), 1) << "a new run that could not start is a failure";
    // The spawner outlasts this test, so the failing stub is taken out again.
    App::setRelaunchSpawner(nullptr);
}

// Each case runs in a forked child, because a successful replacement never returns; 42 is the
// child's own exit when it does return.
TEST(Relaunch, ReplacingTheProcessRunsTheProgramAtThatPathWithNoSignalBlocked)
{
    struct Case {
        std::vector<std::string> line;
        int status;
    };
    const Case cases[] = {
        // The new image must be able to receive the quit signals the old run blocked.
        {{"/bin/grep", "-q", "^SigBlk:[[:space:]]*0*$", "/proc/self/status"}, 0},
        {{"/bin/false"}, 1},
        {{"false"}, 42},  // no lookup on PATH: the replacement fails
        {{}, 42},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sigset_t quit;
            sigemptyset(&quit);
            sigaddset(&quit, SIGTERM);
            sigaddset(&quit, SIGINT);
            // A blocked mask survives exec: left alone, signals 2 and 15 would show as 4002 in
            // SigBlk and grep would exit with 1.
            pthread_sigmask(SIG_BLOCK, &quit, nullptr);
            Platform::replaceProgram(c.line);
            ::_exit(42);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << (c.line.empty() ? "(empty)" : c.line.back());
    }
}

}  // namespace TestFile_app_RelaunchTest
