// SPDX-License-Identifier: GPL-3.0-or-later
// Mounting on request through udisks2, against a stand-in UDisks2 (python3-dbusmock) on a
// private bus that plays the system bus, and without any udisks2 at all.

#include "platform/udisks/FileSystemMount.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_platform_udisks_FileSystemMountTest {
namespace {

constexpr const char* kMarker = "CVL_PRIVATE_UDISKS";

bool insidePrivateUdisks()
{
    const char* marker = std::getenv(kMarker);
    return marker && std::string(marker) == "1";
}

// Runs this test again in a child whose system bus is a private one holding the stand-in:
// a manager that resolves one file system (by UUID or by device path) to a block device
// whose Mount answers a mount point only when asked not to interact with the user.
int runUnderPrivateUdisks(const std::string& filter, std::string* output)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string call = "gdbus call --system -d org.freedesktop.UDisks2 -o /org/freedesktop/UDisks2/Manager -m ";
    const std::string inner =
        "export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS; "
        "/usr/bin/python3 -m dbusmock --system org.freedesktop.UDisks2 /org/freedesktop/UDisks2/Manager "
        "org.freedesktop.UDisks2.Manager >/dev/null 2>&1 & "
        "gdbus wait --system --timeout 60 org.freedesktop.UDisks2 || exit 3; "
        + call
        + "org.freedesktop.DBus.Mock.AddMethod org.freedesktop.UDisks2.Manager ResolveDevice 'a{sv}a{sv}' ao "
          + shellQuote("ret = [dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdz1')] "
                       "if args[0].get('uuid') == 'CAFE-0001' or args[0].get('path') == '/dev/sdz1' else []")
        + " >/dev/null || exit 4; " + call
        + "org.freedesktop.DBus.Mock.AddObject /org/freedesktop/UDisks2/block_devices/sdz1 "
          "org.freedesktop.UDisks2.Filesystem '{}' "
        + shellQuote("[('Mount', 'a{sv}', 's', "
                     "'ret = \"/media/test/CAFE\" if args[0].get(\"auth.no_user_interaction\") else \"\"')]")
        + " >/dev/null || exit 5; " + shellQuote(program) + " --gtest_filter=" + shellQuote(filter)
        + "; status=$?; kill $! 2>/dev/null; exit $status";
    const std::string command = std::string(kMarker) + "=1 dbus-run-session -- sh -c " + shellQuote(inner) + " 2>&1";
    return runCommand(command, output);
}

TEST(FileSystemMount, AnAttachedFileSystemIsMountedThroughUdisks2)
{
    if (!insidePrivateUdisks()) {
        if (runCommand("command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null && "
                       "/usr/bin/python3 -c 'import dbusmock' 2>/dev/null")
            != 0)
            FAIL() << "dbus-run-session, gdbus or python3-dbusmock missing";
        std::string output;
        EXPECT_EQ(runUnderPrivateUdisks("FileSystemMount.AnAttachedFileSystemIsMountedThroughUdisks2", &output), 0)
            << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    struct Case {
        const char* identifier;
        bool mounted;
    };
    for (const Case& c : {Case{"CAFE-0001", true}, Case{"/dev/sdz1", true}, Case{"0000-0002", false},
                          Case{"//host/share", false}, Case{"", false}}) {
        SCOPED_TRACE(c.identifier);
        const auto outcome = Platform::mountFileSystem(c.identifier);
        EXPECT_EQ(outcome.mounted, c.mounted) << outcome.error;
        if (c.mounted) {
            EXPECT_EQ(outcome.mountPoint, "/media/test/CAFE");
        } else {
            EXPECT_FALSE(outcome.error.empty());
        }
    }
}

TEST(FileSystemMount, WithoutUdisks2NothingIsMounted)
{
    TempDir dir;
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
    const auto outcome = Platform::mountFileSystem("CAFE-0001");
    EXPECT_FALSE(outcome.mounted);
    EXPECT_FALSE(outcome.error.empty());
}

}  // namespace
}  // namespace TestFile_platform_udisks_FileSystemMountTest
}  // namespace Corvelane::Testing
