#include "platform/udev/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Corvelane::Platform {

UdevMonitor::UdevMonitor(std::function<void()> changed) : m_changed(std::move(changed))
{
    udev* context = udev_new();
    if (!context)
        return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this, context, monitor] {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        while (!m_stop.load()) {
            if (poll(fds, 2, -1) <= 0)
                continue;
            if (fds[1].revents)
                break;
            if (udev_device* device = udev_monitor_receive_device(monitor)) {
                udev_device_unref(device);
                m_changed();
            }
        }
        udev_monitor_unref(monitor);
        udev_unref(context);
    });
}

UdevMonitor::~UdevMonitor()
{
    m_stop.store(true);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

}  // namespace Corvelane::Platform
