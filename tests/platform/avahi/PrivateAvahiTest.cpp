// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' private Avahi daemon where the test has a network of its own: it keeps its pid
// file to itself, so the daemons of tests running side by side, each in its own network, start
// at once instead of waiting for one another's end (on a loaded machine one waited past its
// time); and it is started only once its bus takes connections.

#include "tests/support/PrivateAvahi.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

// A bus daemon that has made its socket but does not yet take connections, as a loaded machine
// catches one between its bind and its listen: the Avahi daemon is started only once the bus
// says its address, which it prints once it listens, or it finds the socket refusing and ends.
// The stand-in binds the socket the configuration names, holds it two seconds without
// listening, then hands over to the real daemon.
TEST(PrivateAvahiDaemon, ABusThatMadeItsSocketButDoesNotListenYetIsWaitedFor)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempDir standIns;
    const std::string script = standIns.file("dbus-daemon");
    {
        std::ofstream out(script);
        out << "#!/usr/bin/python3\n"
               "import os, re, socket, sys, time\n"
               "config = next(a.split('=', 1)[1] for a in sys.argv[1:] if a.startswith('--config-file='))\n"
               "path = re.search(r'unix:path=([^<]+)', open(config).read()).group(1)\n"
               "bound = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
               "bound.bind(path)\n"
               "time.sleep(2)\n"
               "bound.close()\n"
               "os.unlink(path)\n"
               "os.execv('/usr/bin/dbus-daemon', ['dbus-daemon'] + sys.argv[1:])\n";
    }
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const Testing::ScopedEnv firstOnPath("PATH", standIns.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    Testing::PrivateAvahi avahi;
    EXPECT_TRUE(avahi.running()) << avahi.why();
}

}  // namespace TestFile_platform_avahi_PrivateAvahiTest
