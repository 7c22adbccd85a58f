#include "platform/dispatch/Dispatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // The test thread is the main thread: tests pump the main queue by hand.
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    // Each test program runs in a home of its own. CTest runs many of them at once, and a
    // test that writes the user's defaults or library would otherwise change what a test in
    // another process reads; a test that needs a fresh home still makes its own.
    const Corvelane::Testing::TestProgramHome processHome;
    return RUN_ALL_TESTS();
}
