// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/DisplayConnection.h"

#include "platform/process/PipeSignalHeld.h"

#include <xcb/xcb.h>

namespace Corvelane::Platform {

namespace {

// A server that starts over while the connection is made or dropped closes the socket under
// the write: the write must fail (a refused connection), not end the program.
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
