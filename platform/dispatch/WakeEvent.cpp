// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dispatch/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace Corvelane::Platform {

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::~WakeEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeEvent::post()
{
    const std::uint64_t one = 1;
    // The counter saturates far beyond any backlog; a full counter already means "wake".
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeEvent::wait()
{
    std::uint64_t count = 0;
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace Corvelane::Platform
