// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev/UdevMonitor.h"

#include "platform/process/PollThread.h"
#include "platform/udev/UdevHandles.h"

#include <poll.h>
#include <unistd.h>

namespace Corvelane::Platform {

namespace {

// Listens on a netlink monitor for one subsystem and turns each device it receives into a
// UdevEvent for the callback. The constructor stops at the first step that fails, which leaves
// m_thread null, and watching() then answers false. The thread is handed the monitor's descriptor,
// while the monitor itself stays owned by m_handles.
std::string text(const char* value) { return value ? value : ""; }

// libudev's own test for a running daemon: without its control socket the daemon source is
// opened with no multicast group and hears nothing.
bool daemonRuns() { return ::access("/run/udev/control", F_OK) == 0; }

}  // namespace

struct UdevMonitor::Handles {
    UdevContext context;
    std::unique_ptr<udev_monitor, UdevMonitorFree> monitor;
};

UdevMonitor::UdevMonitor(std::function<void(const UdevEvent&)> changed, const std::string& subsystem)
    : m_handles(std::make_unique<Handles>())
{
    m_handles->context.reset(udev_new());
    if (!m_handles->context)
        return;
    m_fromDaemon = daemonRuns();
    m_handles->monitor.reset(udev_monitor_new_from_netlink(m_handles->context.get(), m_fromDaemon ? "udev" : "kernel"));
    udev_monitor* monitor = m_handles->monitor.get();
    // The filter goes in before receiving is enabled, so events of other subsystems are not
    // queued. A null devtype matches every type.
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem.c_str(), nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0)
        return;
    // The handler keeps a raw monitor pointer, so m_handles has to outlive the thread.
    m_thread = std::make_unique<PollThread>(udev_monitor_get_fd(monitor), POLLIN,
                                            [monitor, changed = std::move(changed)](short revents) {
                                                if (!(revents & POLLIN))
                                                    return -1;
                                                // Takes one device per wake; others still queued
                                                // keep the descriptor readable for the next poll.
                                                // Null means there was nothing to deliver, and the
                                                // callback is skipped.
                                                UdevDeviceHandle device(udev_monitor_receive_device(monitor));
                                                if (device)
                                                    changed({text(udev_device_get_action(device.get())),
                                                             text(udev_device_get_sysname(device.get()))});
                                                return -1;
                                            });
}

UdevMonitor::~UdevMonitor()
{
    // The thread reads the monitor: it ends before the handles go.
    m_thread.reset();
}

bool UdevMonitor::watching() const { return m_thread && m_thread->running(); }

}  // namespace Corvelane::Platform
