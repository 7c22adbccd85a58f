// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether anybody carries out a window's request for full screen on the X display that DISPLAY
// names: a window manager that says so on the root window (its check window, and
// _NET_WM_STATE_FULLSCREEN among the states it supports). On a display without one (a kiosk
// started straight on the X server) nobody resizes a window that asks.

namespace Corvelane::Platform {

enum class FullScreenSupport {
    // The window manager resizes the window.
    windowManager,
    // An X display that no window manager, or one without full screen, looks after.
    none,
    // No X display answers (another windowing system, or none): the toolkit's own business.
    notX11,
};

// Asks the display over a connection of its own. Any thread; it may wait as long as the display
// takes to answer.
FullScreenSupport fullScreenSupport();

}  // namespace Corvelane::Platform
