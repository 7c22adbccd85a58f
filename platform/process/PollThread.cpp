#include "platform/process/PollThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Corvelane::Platform {

PollThread::PollThread(int fd, short events, std::function<int(short revents)> step)
    : PollThread(fd, Wait{events, -1}, [events, step = std::move(step)](short revents) {
          return Wait{events, step(revents)};
      })
{
}

PollThread::PollThread(int fd, Wait first, std::function<Wait(short revents)> step)
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 || fd < 0)
        return;
    m_thread = std::thread([this, fd, first, step = std::move(step)] {
        Wait wait = first;
        while (!m_stop.load()) {
            pollfd fds[2] = {{fd, wait.events, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = poll(fds, 2, wait.timeoutMs);
            if (m_stop.load())
                break;
            if (ready < 0)
                continue;
            if (fds[1].revents) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto taken = ::read(m_wakeFd, &count, sizeof count);
            }
            wait = step(fds[0].revents);
        }
    });
}

void PollThread::m_signal()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void PollThread::wake()
{
    m_signal();
}

PollThread::~PollThread()
{
    m_stop.store(true);
    m_signal();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

}  // namespace Corvelane::Platform
