// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the X display that DISPLAY names answers. A desktop interface started on a display
// that is gone (a closed remote session, a stopped X server) ends the program at once.

struct xcb_connection_t;

namespace Corvelane::Platform {

// A connection to the display, made at construction (any thread; it may wait as long as the
// connection takes) and held until destruction. Held until the toolkit has connected: an X
// server whose last client leaves starts over, and a client connecting in that moment is
// refused, so a probe that disconnected at once could make the window's own connection fail.
class XDisplayHold {
public:
    XDisplayHold();
    ~XDisplayHold();
    XDisplayHold(const XDisplayHold&) = delete;
    XDisplayHold& operator=(const XDisplayHold&) = delete;

    bool answers() const { return m_answers; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_answers = false;
};

}  // namespace Corvelane::Platform
