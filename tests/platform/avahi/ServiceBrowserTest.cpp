// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/avahi/ServiceBrowser.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/support/PrivateAvahi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace TestFile_platform_avahi_ServiceBrowserTest {

using namespace Corvelane;

// The handlers write one log of "+name" for a service found and "-name" for one removed, so a
// single comparison at the end checks order, names and repeats together. They run while the test
// turns the main queue with runUntil.
TEST(ServiceBrowser, ReportsEachPeerServiceOnceWhenItComesAndGoes)
{
    Testing::PrivateAvahi avahi;
    if (!avahi.running()) GTEST_SKIP() << avahi.why();
    auto& main = Dispatch::MainQueue::instance();
    std::vector<std::string> log;
    bool listed = false;
    Platform::ServiceBrowser::Handlers handlers;
    handlers.found = [&](const std::string& name, bool) { log.push_back("+" + name); };
    handlers.removed = [&](const std::string& name) { log.push_back("-" + name); };
    handlers.listed = [&] { listed = true; };
    // On the heap so the test can destroy it midway; log and listed, which the handlers hold by
    // reference, are declared earlier and outlive it.
    auto browser = std::make_unique<Platform::ServiceBrowser>("_smb._tcp", handlers);
    // An empty network still ends its first listing.
    ASSERT_TRUE(main.runUntil([&] { return listed; }, std::chrono::seconds(20)));
    EXPECT_TRUE(log.empty());

    const std::string utf8 = "Caf\xC3\xA9 Share";
    // Held by pointer so that reset() below ends this announcement while the one of the other type
    // stays up.
    auto first = std::make_unique<Testing::PeerAnnouncement>(utf8, "_smb._tcp", 445);
    Testing::PeerAnnouncement other("Other", "_other._tcp", 445);
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(main.runUntil([&] { return !log.empty(); }, std::chrono::seconds(20)));
    first.reset();
    ASSERT_TRUE(main.runUntil([&] { return log.size() >= 2; }, std::chrono::seconds(20)));
    // The condition never holds, so the queue runs the full half second: a repeated or foreign
    // report still on its way would land in the log and fail the comparison.
    main.runUntil([] { return false; }, std::chrono::milliseconds(500));
    // Another type is never reported; the name arrives as published, bytes intact.
    EXPECT_EQ(log, (std::vector<std::string>{"+" + utf8, "-" + utf8}));

    // Nothing reaches the handlers once the browser is gone.
    browser.reset();
    // Of the browsed type, so a browser still listening would add "+Late" and make the count
    // three.
    Testing::PeerAnnouncement late("Late", "_smb._tcp", 445);
    main.runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(log.size(), 2u);
}

TEST(ServiceBrowser, ResolvesInstancesWithTheirTxtPairs)
{
    Testing::PrivateAvahi avahi;
    if (!avahi.running()) GTEST_SKIP() << avahi.why();
    auto& main = Dispatch::MainQueue::instance();
    std::vector<Platform::ResolvedService> answers;
    Platform::ServiceBrowser::Handlers handlers;
    handlers.resolved = [&](const Platform::ResolvedService& s) { answers.push_back(s); };
    Platform::ServiceBrowser browser("_resolvetest._tcp", handlers);
    Testing::PeerAnnouncement peer("Resolvable", "_resolvetest._tcp", 8009,
                                   {"id=abc", "fn=Kitchen speaker", "eq=a=b", "flag", "empty="});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(main.runUntil([&] { return !answers.empty(); }, std::chrono::seconds(20)));
    // Only the first answer is examined; the wait ends as soon as there is one, and others may
    // follow it.
    const auto& s = answers.front();
    EXPECT_EQ(s.name, "Resolvable");
    EXPECT_EQ(s.port, 8009);
    EXPECT_FALSE(s.hostName.empty());
    EXPECT_TRUE(s.address == "127.0.0.1" || s.address == "::1") << s.address;
    // The fallback text tells a missing key from one with an empty value: "flag" and "empty=" both
    // give "", while "missing" gives "(absent)".
    const auto value = [&](const std::string& key) -> std::string {
        for (const auto& [k, v] : s.txt)
            if (k == key) return v;
        return "(absent)";
    };
    EXPECT_EQ(value("id"), "abc");
    EXPECT_EQ(value("fn"), "Kitchen speaker");
    EXPECT_EQ(value("eq"), "a=b") << "only the first '=' separates";
    EXPECT_EQ(value("flag"), "");
    EXPECT_EQ(value("empty"), "");
    EXPECT_EQ(value("missing"), "(absent)");
}

}  // namespace TestFile_platform_avahi_ServiceBrowserTest
