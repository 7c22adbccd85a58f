#include "platform/session/SleepInhibitor.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace Corvelane::Platform {

bool SleepInhibitor::acquire(const std::string& who, const std::string& why, bool keepDisplayAwake)
{
    if (m_fd >= 0)
        return true;
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_system(&bus); r < 0) {
        m_lastError = std::string("no system bus: ") + std::strerror(-r);
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* what = keepDisplayAwake ? "sleep:idle" : "sleep";
    int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "Inhibit", &error, &reply, "ssss", what, who.c_str(), why.c_str(), "block");
    if (r >= 0) {
        int fd = -1;
        r = sd_bus_message_read(reply, "h", &fd);
        // The descriptor belongs to the message: keep a copy of our own.
        if (r >= 0)
            m_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (m_fd < 0)
            m_lastError = "logind gave no usable descriptor";
    } else {
        m_lastError = error.message ? error.message : std::strerror(-r);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return m_fd >= 0;
}

void SleepInhibitor::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

}  // namespace Corvelane::Platform
