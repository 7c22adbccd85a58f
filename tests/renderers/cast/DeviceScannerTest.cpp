// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/DeviceScanner.h"
#include "renderers/cast/ReceiverHttps.h"

#include "platform/avahi/ServiceBrowser.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PrivateAvahi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Chromecast::Networking {
namespace TestFile_renderers_cast_DeviceScannerTest {
namespace {

using namespace std::chrono_literals;

Platform::ResolvedService serviceWith(std::vector<std::pair<std::string, std::string>> txt)
{
    Platform::ResolvedService s;
    s.name = "Kitchen speaker";
    s.hostName = "kitchen.local";
    s.address = "10.0.0.7";
    s.port = 8009;
    s.txt = std::move(txt);
    return s;
}

TEST(CastDiscoveredDevice, TxtRecordFields)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> txt;
        bool listed;
        const char* friendlyName;
        const char* model;
        bool c0, c2, group, c11, c12;
    };
    const std::vector<Case> cases = {
        {"all keys", {{"id", "abc"}, {"fn", "Kitchen"}, {"md", "Cast Audio"}, {"ca", "2053"}, {"rs", "idle"}, {"ic", "/i.png"}},
         true, "Kitchen", "Cast Audio", true, true, false, true, false},
        {"no model: the friendly name", {{"id", "abc"}, {"fn", "Kitchen"}}, true, "Kitchen", "Kitchen", false, false, false,
         false, false},
        {"neither name", {{"id", "abc"}}, true, "", "", false, false, false, false, false},
        {"a group", {{"id", "g"}, {"ca", "32"}}, true, "", "", false, false, true, false, false},
        {"a decimal prefix with blanks and a sign", {{"id", "abc"}, {"ca", " +4096x"}}, true, "", "", false, false, false,
         false, true},
        {"not a number", {{"id", "abc"}, {"ca", "lots"}}, true, "", "", false, false, false, false, false},
        {"no id", {{"fn", "Kitchen"}}, false, "", "", false, false, false, false, false},
        {"an empty id", {{"id", ""}}, false, "", "", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        DiscoveredDevice d;
        ASSERT_EQ(readDiscoveredDevice(serviceWith(c.txt), d), c.listed) << c.name;
        if (!c.listed) continue;
        EXPECT_EQ(d.friendlyName, c.friendlyName) << c.name;
        EXPECT_EQ(d.model, c.model) << c.name;
        EXPECT_EQ(d.capability0, c.c0) << c.name;
        EXPECT_EQ(d.capability2, c.c2) << c.name;
        EXPECT_EQ(d.isGroup, c.group) << c.name;
        EXPECT_EQ(d.capability11, c.c11) << c.name;
        EXPECT_EQ(d.capability12, c.c12) << c.name;
        EXPECT_EQ(d.address, "10.0.0.7");
        EXPECT_EQ(d.hostName, "kitchen.local");
        EXPECT_EQ(d.port, 8009);
        EXPECT_FALSE(d.hiResAudio);
    }
    DiscoveredDevice noAddress;
    auto s = serviceWith({{"id", "abc"}});
    s.address.clear();
    EXPECT_FALSE(readDiscoveredDevice(s, noAddress));
}

TEST(CastDiscoveredDevice, MultichannelGroupsAndAddresses)
{
    struct Case {
        const char* body;
        bool member;
    };
    const std::vector<Case> cases = {
        {R"({"multizone":{"groups":[{"multichannel_group":false},{"multichannel_group":true}]}})", true},
        {R"({"multizone":{"groups":[{"name":"a"},{"multichannel_group":"true"}]}})", false},
        {R"({"multizone":{"groups":[]}})", false},
        {R"({"multizone":[]})", false},
        {R"(not json)", false},
        {R"([{"multichannel_group":true}])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(inMultichannelGroup(c.body), c.member) << c.body;

    DiscoveredDevice v4;
    v4.address = "192.168.1.5";
    DiscoveredDevice v6;
    v6.address = "fe80::1%eth0";
    EXPECT_EQ(receiverHttpsUrl(v4, "/setup/eureka_info?params=device_info.capabilities"),
              "https://192.168.1.5:8443/setup/eureka_info?params=device_info.capabilities");
    EXPECT_EQ(receiverHttpsUrl(v6, "/x"), "https://[fe80::1%25eth0]:8443/x");
}

struct ScannerCertificates {
    Testing::TempDir dir;
    Testing::LoopbackTls first = Testing::makeLoopbackCertificate(dir.path().string(), "first");
    Testing::LoopbackTls second = Testing::makeLoopbackCertificate(dir.path().string(), "second");
};

TEST(CastReceiverHttps, PinsTheFirstKeyAndRefusesAnother)
{
    ScannerCertificates certs;
    const auto answer = [](const Testing::LoopbackRequest&) {
        return Testing::LoopbackReply::make(200, R"({"device_info":{"capabilities":{"hi_res_audio_supported":true}}})",
                                            "application/json");
    };
    auto pins = std::make_shared<ReceiverPins>();
    DiscoveredDevice device;
    device.id = "abc";
    device.address = "127.0.0.1";
    const auto get = [&](const Testing::LoopbackHttpServer& server) {
        std::mutex mutex;
        std::optional<ReceiverReply> reply;
        receiverHttpsGet(device, "/setup/eureka_info?params=device_info.capabilities", pins,
                         [&](ReceiverReply r) {
                             std::lock_guard lock(mutex);
                             reply = std::move(r);
                         },
                         server.port());
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] {
                std::lock_guard lock(mutex);
                return reply.has_value();
            },
            20s));
        std::lock_guard lock(mutex);
        return reply.value_or(ReceiverReply{});
    };
    {
        Testing::LoopbackHttpServer first(answer, certs.first);
        const ReceiverReply r = get(first);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("hi_res_audio_supported"), std::string::npos);
        ASSERT_EQ(first.requests().size(), 1u);
        EXPECT_EQ(first.requests()[0].target, "/setup/eureka_info?params=device_info.capabilities");
    }
    {
        Testing::LoopbackHttpServer impostor(answer, certs.second);
        EXPECT_FALSE(get(impostor).ok);
        EXPECT_TRUE(impostor.requests().empty()) << "no request goes to a receiver with another key";
        pins->forget("abc:https");
        EXPECT_TRUE(get(impostor).ok);
    }
}

TEST(CastDeviceScanner, ListsAnnouncedReceiversAndForgetsThemWhenTheyGo)
{
    Testing::PrivateAvahi avahi;
    if (!avahi.running()) GTEST_SKIP() << avahi.why();
    ScannerCertificates certs;
    Testing::LoopbackHttpServer groups(
        [](const Testing::LoopbackRequest&) {
            return Testing::LoopbackReply::make(200, R"({"multizone":{"groups":[{"multichannel_group":false}]}})",
                                                "application/json");
        },
        certs.first);
    auto& main = Dispatch::MainQueue::instance();
    auto scanner = DeviceScanner::create(std::make_shared<ReceiverPins>());
    scanner->groupsPort = groups.port();
    std::atomic<int> reports{0};
    scanner->onDevicesChanged = [&] { ++reports; };
    scanner->start();
    // An empty network is reported once its first listing is complete.
    ASSERT_TRUE(main.runUntil([&] { return reports >= 1; }, 20s));
    EXPECT_TRUE(scanner->snapshot().empty());

    auto publisher = std::make_unique<Testing::PeerAnnouncement>(
        "Stub Kitchen", "_googlecast._tcp", 8009,
        std::vector<std::string>{"id=0123abcd", "fn=Kitchen", "md=Stub Audio", "ca=2053", "rs=", "ic=/setup/icon.png"});
    ASSERT_TRUE(publisher->started());
    ASSERT_TRUE(main.runUntil([&] { return !scanner->snapshot().empty(); }, 20s));
    const DiscoveredDevice d = scanner->snapshot().at(0);
    EXPECT_EQ(d.id, "0123abcd");
    EXPECT_EQ(d.friendlyName, "Kitchen");
    EXPECT_EQ(d.model, "Stub Audio");
    EXPECT_EQ(d.port, 8009);
    EXPECT_EQ(d.icon, "/setup/icon.png");
    EXPECT_TRUE(d.capability0 && d.capability2 && d.capability11);
    EXPECT_FALSE(d.isGroup);
    EXPECT_FALSE(groups.requests().empty());
    EXPECT_EQ(groups.requests().at(0).target, "/setup/eureka_info?params=multizone.groups");

    // The removal carries no TXT record; the receiver still goes.
    publisher->stop();
    EXPECT_TRUE(main.runUntil([&] { return scanner->snapshot().empty(); }, 20s));
    scanner->stop();
}

// A receiver or group found before the network's first listing is complete is reported as
// soon as it is listed: the daemon may end that listing much later, and the player must know
// of the receiver it is asked to play on meanwhile.
TEST(CastDeviceScanner, AReceiverListedBeforeTheFirstListingEndsIsReportedAtOnce)
{
    ScannerCertificates certs;
    Testing::LoopbackHttpServer groups(
        [](const Testing::LoopbackRequest&) {
            return Testing::LoopbackReply::make(200, R"({"multizone":{"groups":[{"multichannel_group":false}]}})",
                                                "application/json");
        },
        certs.first);
    struct Case {
        const char* name;
        bool isGroup;
    };
    for (const Case& c : {Case{"a receiver", false}, Case{"a group", true}}) {
        SCOPED_TRACE(c.name);
        auto& main = Dispatch::MainQueue::instance();
        auto scanner = DeviceScanner::create(std::make_shared<ReceiverPins>());
        scanner->groupsPort = groups.port();
        std::atomic<int> reports{0};
        scanner->onDevicesChanged = [&] { ++reports; };
        ASSERT_FALSE(scanner->initialBatchDone);
        DiscoveredDevice device;
        device.id = c.isGroup ? "group-id" : "receiver-id";
        device.friendlyName = c.name;
        device.address = "127.0.0.1";
        device.port = 8009;
        device.isGroup = c.isGroup;
        scanner->processResolvedDevice(device);
        ASSERT_TRUE(main.runUntil([&] { return reports >= 1; }, 20s));
        ASSERT_EQ(scanner->snapshot().size(), 1u);
        EXPECT_EQ(scanner->snapshot().at(0).id, device.id);
    }
}

}  // namespace
}  // namespace TestFile_renderers_cast_DeviceScannerTest
}  // namespace Corvelane::Chromecast::Networking
