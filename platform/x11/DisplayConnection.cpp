// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/DisplayConnection.h"

#include <xcb/xcb.h>

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace Corvelane::Platform {

namespace {

// A server that starts over while the connection is made or dropped closes the socket under
// the write: the write must fail (a refused connection), not raise SIGPIPE and end the
// program. The calling thread's SIGPIPE is held meanwhile, and one raised is taken back.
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

xcb_connection_t* connectHeld()
{
    const PipeSignalHeld held;
    return xcb_connect(nullptr, nullptr);
}

}  // namespace

XDisplayHold::XDisplayHold() : m_connection(connectHeld())
{
    m_answers = m_connection && xcb_connection_has_error(m_connection) == 0;
}

XDisplayHold::~XDisplayHold()
{
    // A failed connection is still an object to free.
    if (!m_connection) return;
    const PipeSignalHeld held;
    xcb_disconnect(m_connection);
}

}  // namespace Corvelane::Platform
