# SPDX-License-Identifier: GPL-3.0-or-later
"""Closes an X window the way a window manager's close button does: a WM_DELETE_WINDOW
message to its client, which decides what closing means (xdotool's windowclose destroys the
window instead, which no user can do). For the shell sessions; a python session calls
x_windows.close itself.

Usage: close_window.py WINDOW_ID   (DISPLAY names the server)
"""
import sys

import x_windows

if not x_windows.connected():
    sys.exit("no X display")
if not x_windows.close(sys.argv[1]):
    sys.exit("the message could not be sent")
