// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/PollThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Corvelane::Platform {

// Runs a step function on its own thread each time poll returns for the descriptor, the eventfd or
// a time-out; the step's answer sets the next wait. This form wraps an int-returning step so that
// the events stay fixed. The thread and the object share the stop flag and the eventfd, which is
// closed when the last of the two lets go.
PollThread::PollThread(int fd, short events, std::function<int(short revents)> step)
    : PollThread(fd, Wait{events, -1}, [events, step = std::move(step)](short revents) {
          return Wait{events, step(revents)};
      })
{
}

struct PollThread::State {
    std::atomic<bool> stop{false};
    int wakeFd = -1;

    ~State()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    void signal() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
        }
    }
};

PollThread::PollThread(int fd, Wait first, std::function<Wait(short revents)> step) : m_state(std::make_shared<State>())
{
    m_state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_state->wakeFd < 0 || fd < 0)
        return;
    // The thread holds the state, never this object: a step may destroy the object.
    m_thread = std::thread([state = m_state, fd, first, step = std::move(step)] {
        Wait wait = first;
        while (!state->stop.load()) {
            // poll skips a negative descriptor and reports 0 for it, so a wait without events
            // still hears the eventfd.
            pollfd fds[2] = {{wait.events ? fd : -1, wait.events, 0}, {state->wakeFd, POLLIN, 0}};
            const int ready = poll(fds, 2, wait.timeoutMs);
            if (state->stop.load())
                break;
            if (ready < 0)
                continue;
            // Reading resets the counter, or poll would return at once forever; several wakes
            // before this read merge into one step.
            if (fds[1].revents) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto taken = ::read(state->wakeFd, &count, sizeof count);
            }
            wait = step(fds[0].revents);
        }
    });
}

void PollThread::wake()
{
    m_state->signal();
}

PollThread::~PollThread()
{
    // The flag must be set before the signal, so that the woken thread finds it.
    m_state->stop.store(true);
    m_state->signal();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

}  // namespace Corvelane::Platform
