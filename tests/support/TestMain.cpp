#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // The test thread is the main thread: tests pump the main queue by hand.
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
