#include "platform/process/PollThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Corvelane::Platform {

PollThread::PollThread(int fd, short events, std::function<int(short revents)> step)
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0 || fd < 0)
        return;
    m_thread = std::thread([this, fd, events, step = std::move(step)] {
        pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        int timeout = -1;
        while (!m_stop.load()) {
            const int ready = poll(fds, 2, timeout);
            if (fds[1].revents || m_stop.load())
                break;
            if (ready < 0)
                continue;
            timeout = step(ready > 0 ? fds[0].revents : 0);
        }
    });
}

PollThread::~PollThread()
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
