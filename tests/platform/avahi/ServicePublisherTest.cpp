// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/avahi/ServicePublisher.h"

#include "tests/support/PrivateAvahi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace TestFile_platform_avahi_ServicePublisherTest {

using namespace Corvelane;

namespace {

// Browses until `done` holds for the output (the announcement takes a moment to settle).
std::string browseUntil(const Testing::PrivateAvahi& avahi, const std::function<bool(const std::string&)>& done)
{
    std::string output;
    // At most twenty looks with 200 ms between them, about four seconds of sleep plus the browsing
    // itself. The last output is returned even if `done` never held, so callers check it again.
    for (int i = 0; i < 20; ++i) {
        output = avahi.browse("_corvelane-ap._tcp");
        if (done(output)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return output;
}

}  // namespace

TEST(ServicePublisher, AnnouncesPortAndTxtAndWithdrawsAtStop)
{
    Testing::PrivateAvahi avahi;
    if (!avahi.running()) GTEST_SKIP() << avahi.why();
    {
        Platform::ServicePublisher publisher;
        publisher.publish("Corvelane Test", "_corvelane-ap._tcp", 40123, {"txtvers=1", "protovers=4.1.0", "osversion=Mac"});
        // A resolved entry is a line starting with "=;", either the first line of the output or
        // one after a newline.
        const std::string shown = browseUntil(avahi, [](const std::string& o) { return o.find("\n=;") != std::string::npos || o.rfind("=;", 0) == 0; });
        // The browse output escapes the space in the name as its decimal code, \032.
        EXPECT_NE(shown.find("Corvelane\\032Test;_corvelane-ap._tcp;local;"), std::string::npos) << shown;
        EXPECT_NE(shown.find(";40123;"), std::string::npos) << shown;
        EXPECT_NE(shown.find(";\"txtvers=1\" \"protovers=4.1.0\" \"osversion=Mac\"\n"), std::string::npos) << shown;

        // A second service of the same name is renamed instead of never appearing.
        Platform::ServicePublisher second;
        second.publish("Corvelane Test", "_corvelane-ap._tcp", 40124, {"txtvers=1"});
        // Waits for the port, since the name the second service ends up with is not known
        // beforehand.
        const std::string both = browseUntil(avahi, [](const std::string& o) { return o.find(";40124;") != std::string::npos; });
        EXPECT_NE(both.find(";40124;"), std::string::npos) << both;
        EXPECT_NE(second.publishedName(), "Corvelane Test");

        // Both publishers are still alive here, so it is withdraw() and not their destruction that
        // must empty the listing.
        publisher.withdraw();
        second.withdraw();
        const std::string after = browseUntil(avahi, [](const std::string& o) { return o.find("=;") == std::string::npos; });
        EXPECT_EQ(after.find("=;"), std::string::npos) << after;
    }
}

TEST(ServicePublisher, HostNameFitsOneDnsLabel)
{
    const std::string name = Platform::localHostDisplayName();
    EXPECT_FALSE(name.empty());
    // A DNS label holds at most 63 bytes, and size() counts bytes, so an accented letter in UTF-8
    // counts as two.
    EXPECT_LE(name.size(), 63u);
}

}  // namespace TestFile_platform_avahi_ServicePublisherTest
