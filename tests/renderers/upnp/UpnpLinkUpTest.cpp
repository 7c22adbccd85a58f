// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer output made as the machine's network link comes up, when the library cannot
// start on it yet (its IPv6 address still tentative): the start is tried again, and the
// renderers on that link are found within seconds.
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpLinkUpTest {
namespace {

constexpr const char* kLinkUpRendererUdn = "uuid:22222222-3333-4444-5555-666666666666";

TEST(UpnpLinkUp, AnOutputMadeAsItsLinkComesUpFindsTheRendererWithinSeconds)
{
    CORVELANE_UPNP_IN_NAMESPACE_OF(::Corvelane::Testing::UpnpNamespace::linkDown);
    ASSERT_TRUE(::Corvelane::Testing::bringUpUpnpLink());
    // At once, as a program started with the link does.
    Testing::RendererPeerSession session;
    session.start();
    // The renderer on the link (its own start waits for the link to settle).
    ::Corvelane::Testing::BackgroundPeer renderer({"gmediarender", "-I", "v0", "-f", "LinkUpRenderer", "-u",
                                                   kLinkUpRendererUdn + 5, "--logfile", "stdout", "--gstout-audiopipe",
                                                   "fakesink"});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 60000)) << renderer.output();
    EXPECT_TRUE(session.discovered(kLinkUpRendererUdn)) << renderer.output();
    session.finish();
    renderer.stop();
}

// The library refuses the start a number of times, then takes it: the control point is then
// registered and searches, as it would have at once; a quit while the start is still refused
// ends at once.
TEST(UpnpLinkUp, ARefusedStartIsTriedAgainUntilItSucceedsAndAQuitEndsTheTries)
{
    for (const int refusals : {1, 3}) {
        SCOPED_TRACE(std::to_string(refusals) + " refusals");
        auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        stack->initCode = Platform::kUpnpSocketBind;
        auto client = std::make_shared<Testing::PeerClient>();
        auto device = std::make_shared<UpnpRendererDevice>(client, nullptr, stack);
        device->startControlPoint();
        EXPECT_TRUE(stack->listener.expired());
        ASSERT_TRUE(Testing::pumpUntil([&] { return stack->initCalls.load() >= refusals; }, 30));
        stack->initCode = 0;
        EXPECT_TRUE(Testing::pumpUntil([&] { return !stack->listener.expired(); }, 30)) << "the control point never started";
        EXPECT_TRUE(Testing::pumpUntil(
            [&] {
                std::lock_guard lock(stack->mutex);
                return !stack->searches.empty();
            },
            30));
        device->shutdownUpnp();
    }
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    stack->initCode = Platform::kUpnpSocketBind;
    auto device = std::make_shared<UpnpRendererDevice>(std::make_shared<Testing::PeerClient>(), nullptr, stack);
    device->startControlPoint();
    ASSERT_TRUE(Testing::pumpUntil([&] { return stack->initCalls.load() >= 2; }, 30));
    const auto started = std::chrono::steady_clock::now();
    device->shutdownUpnp();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(stack->listener.expired());
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpLinkUpTest
}  // namespace Corvelane::Renderers
