// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' private Avahi daemon where the test has a network of its own: it keeps its pid
// file to itself, so the daemons of tests running side by side, each in its own network, start
// at once instead of waiting for one another's end (on a loaded machine one waited past its
// time).

#include "tests/support/PrivateAvahi.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace TestFile_platform_avahi_PrivateAvahiTest {

using namespace Corvelane;

constexpr const char* kSecondMarker = "CVL_SECOND_PRIVATE_AVAHI";

TEST(PrivateAvahiDaemon, InANetworkOfItsOwnItLeavesTheMachinesPidFileAloneAndASecondStartsBeside)
{
    if (std::getenv(kSecondMarker)) GTEST_SKIP() << "the second daemon's run";
    CORVELANE_UPNP_IN_NAMESPACE();
    if (::geteuid() != 0) GTEST_SKIP() << "a runtime folder of the daemon's own takes a mount: root only";
    ASSERT_TRUE(Testing::inPrivateNetwork());
    Testing::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.running()) << avahi.why();
    const std::string machines = Testing::readFile("/run/avahi-daemon/pid");
    ASSERT_NE(machines, std::to_string(avahi.daemonProcess()) + "\n")
        << "the private daemon wrote the machine's pid file, which every other test's daemon waits on";

    // Another test's daemon, in a network of its own, while this one runs.
    Testing::ScopedEnv second(kSecondMarker, "1");
    EXPECT_EQ(Testing::runInUpnpNamespace("PrivateAvahiDaemon.SecondBesideTheFirst"), 0);
}

TEST(PrivateAvahiDaemon, SecondBesideTheFirst)
{
    if (!std::getenv(kSecondMarker)) GTEST_SKIP() << "runs only beside the daemon of the test above";
    ASSERT_TRUE(Testing::inUpnpNamespace());
    Testing::PrivateAvahi avahi;
    EXPECT_TRUE(avahi.running()) << avahi.why();
}

}  // namespace TestFile_platform_avahi_PrivateAvahiTest
