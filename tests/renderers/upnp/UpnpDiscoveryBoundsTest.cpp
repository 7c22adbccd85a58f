// SPDX-License-Identifier: GPL-3.0-or-later
// A device on the network that announces itself and serves a description far too big, one
// without end, one that crawls or one that never comes: the renderer output reads it once at
// a time and no further than its bound, its memory stays where it was, the renderers beside
// it are still listed, and the quit does not wait for it.
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/ScriptedRendererSession.h"
#include "tests/support/FloodPeers.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpDiscoveryBoundsTest {
namespace {

using ::Corvelane::Testing::FloodAnswer;
using ::Corvelane::Testing::FloodingHost;
using Testing::pumpUntil;
using Testing::ScriptedRendererSession;

constexpr std::size_t kDiscoveryMiB = 1024 * 1024;
constexpr const char* kHostileUdn = "uuid:0bad0bad-0000-4000-8000-000000000001";
constexpr const char* kLaterUdn = "uuid:0bad0bad-0000-4000-8000-000000000002";

bool listed(UpnpRendererDevice& device, const std::string& udn)
{
    for (const auto& d : device.devicesCopy())
        if (d.uid == udn)
            return true;
    return false;
}

TEST(UpnpDiscoveryBounds, AHostileDescriptionIsReadOnceWithinItsBoundAndHoldsNothing)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    for (const FloodAnswer answer :
         {FloodAnswer::declaredHuge, FloodAnswer::chunked, FloodAnswer::untilClose, FloodAnswer::trickle, FloodAnswer::silent}) {
        SCOPED_TRACE(::Corvelane::Testing::floodAnswerName(answer));
        ScriptedRendererSession peer;
        ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*"})) << peer.output();
        ASSERT_TRUE(peer.session.discovered(Testing::kScriptedUdn)) << peer.output();
        UpnpRendererDevice& device = *peer.session.device;
        std::optional<FloodingHost> hostile;
        hostile.emplace(answer, "127.0.0.2");
        FloodingHost& host = *hostile;
        const std::size_t before = ::Corvelane::Testing::residentBytes();
        // The device announces itself again and again while its description is read, as a
        // device does at every start and a stranger may whenever it likes.
        ASSERT_TRUE(::Corvelane::Testing::announceUpnpRootDevice("127.0.0.2", host.url("/description.xml"), kHostileUdn));
        ASSERT_TRUE(host.waitForRequest("/description.xml", std::chrono::seconds(10)));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(::Corvelane::Testing::announceUpnpRootDevice("127.0.0.2", host.url("/description.xml"), kHostileUdn));
        // Another device announced after those: once its description is asked for, the
        // announcements before it have been taken.
        ASSERT_TRUE(::Corvelane::Testing::announceUpnpRootDevice("127.0.0.2", host.url("/later.xml"), kLaterUdn));
        ASSERT_TRUE(host.waitForRequest("/later.xml", std::chrono::seconds(10)));
        EXPECT_EQ(host.mostAtOnce("/description.xml"), 1u);
        const std::size_t now = ::Corvelane::Testing::residentBytes();
        EXPECT_LT(now > before ? now - before : 0, 8 * kDiscoveryMiB);
        EXPECT_TRUE(listed(device, Testing::kScriptedUdn));
        EXPECT_FALSE(listed(device, kHostileUdn));
        // The quit, while the description may still be on its way.
        auto quit = std::async(std::launch::async, [&device] { device.shutdownUpnp(); });
        const bool ended = quit.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the quit still waited after 3 s";
        // A quit held by the device ends once it goes, so that the next case can run.
        if (!ended)
            hostile.reset();
        quit.wait();
    }
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpDiscoveryBoundsTest
}  // namespace Corvelane::Renderers
