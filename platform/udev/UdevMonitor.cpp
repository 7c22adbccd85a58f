#include "platform/udev/UdevMonitor.h"

#include "platform/process/PollThread.h"

#include <libudev.h>
#include <poll.h>

namespace Corvelane::Platform {

UdevMonitor::UdevMonitor(std::function<void()> changed)
{
    m_context = udev_new();
    if (!m_context)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_context, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0)
        return;
    m_thread = std::make_unique<PollThread>(udev_monitor_get_fd(m_monitor), POLLIN,
                                            [monitor = m_monitor, changed = std::move(changed)](short revents) {
                                                if (revents & POLLIN) {
                                                    if (udev_device* device = udev_monitor_receive_device(monitor)) {
                                                        udev_device_unref(device);
                                                        changed();
                                                    }
                                                }
                                                return -1;
                                            });
}

UdevMonitor::~UdevMonitor()
{
    m_thread.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_context)
        udev_unref(m_context);
}

bool UdevMonitor::watching() const { return m_thread && m_thread->running(); }

}  // namespace Corvelane::Platform
