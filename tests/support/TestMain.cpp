// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dispatch/Dispatch.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Before any thread starts: a namespace entered later would be the entering thread's alone.
    if (!Corvelane::Testing::enterOwnNetworkIfAsked()) return 1;
    // The test thread is the main thread: tests pump the main queue by hand.
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    // The tester's terminal is no input for what the tests start: a headless program that finds
    // one on its standard input waits there for a popup's answer. A test that wants a terminal
    // makes one of its own.
    if (const int nothing = ::open("/dev/null", O_RDONLY); nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        if (nothing != STDIN_FILENO) ::close(nothing);
    }
    // Each test program runs in a home of its own. CTest runs many of them at once, and a
    // test that writes the user's defaults or library would otherwise change what a test in
    // another process reads; a test that needs a fresh home still makes its own.
    const Corvelane::Testing::TestProgramHome processHome;
    // The sessions under an X server (shell and python scripts, started through many drivers)
    // take their screenshots with the build's capture tool, found here.
    ::setenv("CORVELANE_WINDOW_SHOT", Corvelane::Testing::windowShotPath().c_str(), 1);
    // A library connection used outside its thread stops the test (and the programs it starts).
    ::setenv("CORVELANE_STRICT_THREADS", "1", 1);
    return RUN_ALL_TESTS();
}
