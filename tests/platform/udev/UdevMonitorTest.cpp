// SPDX-License-Identifier: GPL-3.0-or-later
// The device monitor hears the kernel's own reports where no udev daemon runs: a network
// device made and removed in the test's own namespace is seen coming and going, as a sound
// card plugged in and out would be.

#include "platform/udev/UdevMonitor.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_platform_udev_UdevMonitorTest {
namespace {

using Platform::UdevEvent;
using Platform::UdevMonitor;

struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<UdevEvent> events;

    void add(const UdevEvent& event)
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Waits for the report, bounded: a monitor that hears nothing fails instead of hanging.
    bool waitFor(const std::string& action, const std::string& sysName)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& e : events)
                if (e.action == action && e.sysName == sysName)
                    return true;
            return false;
        });
    }
};

}  // namespace

TEST(UdevMonitor, ADeviceAddedAndRemovedIsReportedBothTimes)
{
    CORVELANE_UPNP_IN_NAMESPACE_OF(UpnpNamespace::loopbackOnly);
    Heard heard;
    UdevMonitor monitor([&heard](const UdevEvent& event) { heard.add(event); }, "net");
    ASSERT_TRUE(monitor.watching());
    if (monitor.fromDaemon())
        GTEST_SKIP() << "a udev daemon runs: it reports the machine's devices, not this namespace's";

    ASSERT_EQ(runCommand("ip link add udevtest0 type veth peer name udevtest1"), 0);
    EXPECT_TRUE(heard.waitFor("add", "udevtest0"));
    ASSERT_EQ(runCommand("ip link delete udevtest0"), 0);
    EXPECT_TRUE(heard.waitFor("remove", "udevtest0"));
    EXPECT_TRUE(heard.waitFor("remove", "udevtest1"));
}

}  // namespace TestFile_platform_udev_UdevMonitorTest
}  // namespace Corvelane::Testing
