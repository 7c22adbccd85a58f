// SPDX-License-Identifier: GPL-3.0-or-later
// An X server that starts over when its last client leaves (as Xvfb and X servers do by
// default) refuses a client that connects in that moment. While the program's probe of the
// display is held, the toolkit's own connection is never that client.

#include "platform/x11/DisplayConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace TestFile_platform_x11_DisplayHoldTest {

using namespace Corvelane;

std::mutex watchMutex;
std::condition_variable watchDone;
// The server of the test that runs, for the watchdog: a server left behind when the test
// stops itself would hold the test runner's output open, and the runner would wait on it.
std::atomic<pid_t> g_serverPid{-1};

// Xvfb on a number it picks itself, with its default resets; stopped at the end of the scope.
struct ResettingServer {
    pid_t pid = -1;
    std::string display;

    ResettingServer()
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            // Ended with the test, however the test ends: a server left behind would hold the
            // test runner's output open.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(ready[1], 3);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "64x64x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        g_serverPid = pid;
        // The number comes once the server takes clients; nothing when it ended first.
        char buffer[16] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof buffer) {
            const ssize_t n = ::read(ready[0], buffer + got, 1);
            if (n <= 0 || buffer[got] == '\n') break;
            ++got;
        }
        ::close(ready[0]);
        if (got > 0) display = ":" + std::string(buffer, got);
    }
    ~ResettingServer()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        // A server that does not end on SIGTERM (seen on a loaded machine) would keep the test
        // runner's output open after the test: it gets ten seconds, then SIGKILL.
        for (int waited = 0; waited < 1000; ++waited) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST(XDisplayHold, WhileTheProbeIsHeldTheNextConnectionIsNeverRefused)
{
    if (Testing::runCommand("command -v Xvfb >/dev/null") != 0) FAIL() << "Xvfb missing";
    // Neither the server's start nor a connection has a time-out of its own: one that never
    // answers is said, with what it waited for, long before the test runner's limit.
    std::atomic<int> round{-1};
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        std::unique_lock lock(watchMutex);
        if (!watchDone.wait_for(lock, std::chrono::seconds(120), [&] { return finished.load(); })) {
            if (round < 0) std::fprintf(stderr, "Xvfb never said which display it took\n");
            else std::fprintf(stderr, "a connection to Xvfb never answered (round %d of 150)\n", round.load());
            if (const pid_t server = g_serverPid.load(); server > 0) ::kill(server, SIGKILL);
            std::abort();
        }
    });
    const auto stopWatching = [&] {
        {
            std::lock_guard lock(watchMutex);
            finished = true;
        }
        watchDone.notify_all();
        watchdog.join();
    };
    ResettingServer server;
    if (server.display.empty()) stopWatching();
    ASSERT_FALSE(server.display.empty()) << "Xvfb gave no display";
    Testing::ScopedEnv display("DISPLAY", server.display);
    // Each round leaves the server without clients, so it starts over; a probe that meets the
    // restart is refused (the program then runs without windows, as on a display that is gone).
    int probes = 0;
    int refused = 0;
    for (round = 0; round < 150; ++round) {
        Platform::XDisplayHold probe;
        if (!probe.answers()) continue;
        ++probes;
        const Platform::XDisplayHold toolkit;
        if (!toolkit.answers()) ++refused;
    }
    stopWatching();
    EXPECT_GT(probes, 0);
    EXPECT_EQ(refused, 0) << "of " << probes << " connections made right after a probe";
}

}  // namespace TestFile_platform_x11_DisplayHoldTest
