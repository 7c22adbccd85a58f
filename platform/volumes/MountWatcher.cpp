// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/volumes/MountWatcher.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/process/PollThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Corvelane::Platform {

// Opens the mountinfo file once and hands it to a polling thread, which rereads it on each change
// and then queues the handler on the main queue.
MountWatcher::MountWatcher(std::function<void()> changed, const std::string& mountinfo)
{
    m_fd = ::open(mountinfo.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // POLLIN is not asked for, since the file is readable at any time and would wake the thread
    // without a change.
    m_thread = std::make_unique<PollThread>(m_fd, POLLPRI, [fd = m_fd, changed = std::move(changed)](short revents) {
        if (revents & (POLLPRI | POLLERR)) {
            // The change is acknowledged by reading the file from its start.
            char buffer[4096];
            ::lseek(fd, 0, SEEK_SET);
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            Dispatch::runOnMain(changed);
        }
        return -1;
    });
}

MountWatcher::~MountWatcher()
{
    // The thread goes before its descriptor is closed; otherwise it could poll or read a number
    // already reused by another open.
    m_thread.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace Corvelane::Platform
