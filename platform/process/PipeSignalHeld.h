// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A write to a peer that has gone must fail (EPIPE), not raise SIGPIPE and end the program: the
// calling thread's SIGPIPE is held while one of these lives, and one raised meanwhile is taken
// back, unless the thread held the signal already.

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace Corvelane::Platform {

class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~PipeSignalHeld()
    {
        if (!sigismember(&m_before, SIGPIPE)) {
            sigset_t pending;
            sigemptyset(&pending);
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
                const timespec now{};
                sigtimedwait(&m_pipe, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
};

}  // namespace Corvelane::Platform
