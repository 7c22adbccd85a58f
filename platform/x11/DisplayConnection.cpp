// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/DisplayConnection.h"

#include <xcb/xcb.h>

namespace Corvelane::Platform {

XDisplayHold::XDisplayHold() : m_connection(xcb_connect(nullptr, nullptr))
{
    m_answers = m_connection && xcb_connection_has_error(m_connection) == 0;
}

XDisplayHold::~XDisplayHold()
{
    // A failed connection is still an object to free.
    if (m_connection) xcb_disconnect(m_connection);
}

}  // namespace Corvelane::Platform
