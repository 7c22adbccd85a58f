// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/UpnpStack.h"

#include "platform/dispatch/Dispatch.h"

#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_platform_upnp_LibUpnpAheadTest {

using namespace Corvelane;

// libupnp refuses a second start while it runs: once the start made ahead has ended, a stack
// whose init returns success was given that start, or started after it had been finished.
TEST(LibUpnpAhead, AStackTakesTheStartMadeAheadOrStartsOnItsOwnAfterItEnds)
{
    if (!Testing::inUpnpNamespace()) {
        ASSERT_EQ(Testing::runInUpnpNamespace(Testing::currentTestName()), 0);
        return;
    }
    struct Case {
        const char* name;
        std::optional<std::string> ahead;  // the interface started on ahead; none: no start ahead
        bool askedAgain;                    // a second start ahead, on "lo", while one is pending
        bool endedAhead;                    // finishLibUpnpAhead before the stack's init
        std::string interfaceName;          // the stack's init
    };
    const std::vector<Case> cases{
        {"no start ahead", std::nullopt, false, false, "v0"},
        {"the same interface takes the start made ahead", "v0", false, false, "v0"},
        {"another interface ends the start made ahead and starts again", "v0", false, false, ""},
        {"a start made ahead and ended leaves the library free", "v0", false, true, "v0"},
        {"a second start ahead while one is pending is nothing", "v0", true, false, "v0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ahead) Platform::startLibUpnpAhead(*c.ahead);
        // Told when the start made ahead has ended; at once when there is none.
        std::atomic<bool> ended{false};
        Platform::whenLibUpnpAheadReady([&] { ended = true; });
        if (!c.ahead) {
            EXPECT_TRUE(ended);
        }
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return ended.load(); }, std::chrono::seconds(60)));
        if (c.ahead) {
            EXPECT_NE(Platform::makeLibUpnpStack()->serverPort(), 0) << "the library runs";
        }
        if (c.askedAgain) Platform::startLibUpnpAhead("lo");
        if (c.endedAhead) Platform::finishLibUpnpAhead();
        const auto stack = Platform::makeLibUpnpStack();
        const int code = stack->init(c.interfaceName);
        EXPECT_EQ(code, Platform::kUpnpSuccess) << stack->errorMessage(code);
        if (!c.interfaceName.empty()) {
            EXPECT_EQ(stack->serverIpv4(), "127.0.0.2");
        }
        EXPECT_NE(stack->serverPort(), 0);
        // Nothing is pending once a stack took it.
        Platform::finishLibUpnpAhead();
        EXPECT_EQ(stack->finish(), Platform::kUpnpSuccess);
    }
}

}  // namespace TestFile_platform_upnp_LibUpnpAheadTest
