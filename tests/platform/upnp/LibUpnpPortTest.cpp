// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/UpnpStack.h"

#include "platform/dispatch/Dispatch.h"

#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestFile_platform_upnp_LibUpnpPortTest {

using namespace Corvelane;

constexpr const char* kRendererUuid = "44444444-5555-6666-7777-888888888888";

// The devices a search and the advertisements made known.
class SeenDevices final : public Platform::UpnpClientListener {
public:
    void onDiscovery(const Platform::UpnpDiscoveryInfo& info) override
    {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(info.deviceId);
    }
    void onEvent(const std::string&, std::int64_t, const Platform::IxmlDocument&) override {}
    void onSubscriptionLost(const std::string&, const std::string&) override {}
    bool saw(const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& seen : m_ids)
            if (seen == id) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_ids;
};

// Another UPnP program on the machine (the renderer itself here) holds the port the library
// takes first, and every port the system hands out lies below it (as on a machine whose
// ephemeral range ends there, and for about half the ports of the usual range): the stack
// still starts, on a port of the library's range, and its search finds that renderer.
TEST(LibUpnpPort, TheStackStartsAndFindsTheRendererHoldingTheLibrarysFirstPort)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    {
        // The namespace's own range; the machine's is untouched.
        std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
        range << "40000 40999\n";
        range.close();
        ASSERT_TRUE(range) << "the namespace's port range could not be set";
    }
    Testing::BackgroundPeer renderer({"gmediarender", "-I", "v0", "-p", "49152", "-f", "PortRenderer", "-u",
                                      kRendererUuid, "--logfile", "stdout", "--gstout-audiopipe", "fakesink"});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 30000)) << renderer.output();
    ASSERT_NE(renderer.output().find("port=49152"), std::string::npos) << renderer.output();

    const auto stack = Platform::makeLibUpnpStack();
    const int code = stack->init("v0");
    ASSERT_EQ(code, Platform::kUpnpSuccess) << stack->errorMessage(code);
    EXPECT_GT(stack->serverPort(), 49152);
    const auto seen = std::make_shared<SeenDevices>();
    ASSERT_EQ(stack->registerClient(seen), Platform::kUpnpSuccess);
    ASSERT_EQ(stack->searchAsync(1, "urn:schemas-upnp-org:device:MediaRenderer:1"), Platform::kUpnpSuccess);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return seen->saw(std::string("uuid:") + kRendererUuid); },
                                                         std::chrono::seconds(60)));
    stack->unregisterClient();
    EXPECT_EQ(stack->finish(), Platform::kUpnpSuccess);
}

}  // namespace TestFile_platform_upnp_LibUpnpPortTest
