#include "platform/volumes/MountWatcher.h"

#include "platform/dispatch/Dispatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Corvelane::Platform {

MountWatcher::MountWatcher(std::function<void()> changed, const std::string& mountinfo) : m_changed(std::move(changed))
{
    m_fd = ::open(mountinfo.c_str(), O_RDONLY | O_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_fd < 0 || m_wakeFd < 0)
        return;
    m_thread = std::thread([this] {
        pollfd fds[2] = {{m_fd, POLLPRI, 0}, {m_wakeFd, POLLIN, 0}};
        while (!m_stop.load()) {
            if (poll(fds, 2, -1) <= 0)
                continue;
            if (fds[1].revents)
                break;
            if (fds[0].revents & (POLLPRI | POLLERR)) {
                // The change is acknowledged by reading the file from its start.
                char buffer[4096];
                ::lseek(m_fd, 0, SEEK_SET);
                while (::read(m_fd, buffer, sizeof buffer) > 0) {
                }
                Dispatch::runOnMain(m_changed);
            }
        }
    });
}

MountWatcher::~MountWatcher()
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
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace Corvelane::Platform
