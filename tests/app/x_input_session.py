# SPDX-License-Identifier: GPL-3.0-or-later
"""The sessions' own keys and pointer commands (x_windows.xdotool) beside xdotool's `key`,
`mousemove`, `click`, `mousedown` and `mouseup`, on a window made here that records what reaches it: prints each
case whose events differ (their kinds, keys or buttons, modifiers, places and whether they were
sent by a client rather than the server), then how many cases gave the same events. Prints
"done" at the end.

Usage: x_input_session.py PROGRAM LOG   (both unused: no program runs)"""
import ctypes
import select
import subprocess

import x_windows
from x_test_client import xlib



class Input(ctypes.Structure):
    # What XKeyEvent, XButtonEvent and XMotionEvent share; `detail` is the key code or button.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("detail", ctypes.c_uint), ("same_screen", ctypes.c_int)]


KINDS = {2: "press", 3: "release", 4: "button", 5: "button up", 6: "motion", 19: "mapped"}
display = xlib.XOpenDisplay(None)
root = xlib.XDefaultRootWindow(display)
target = xlib.XCreateSimpleWindow(display, root, 40, 30, 400, 300, 0, 0, 0)
# Keys, buttons, the pointer's motion and the window's mapping.
xlib.XSelectInput(display, target, (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 6) | (1 << 17))
xlib.XMapWindow(display, target)
xlib.XSync(display, 0)


def events(until_mapped=False):
    """What reached the window since the last call: (kind, key code or button, modifiers, x, y,
    sent by a client); with `until_mapped`, read until the window shows."""
    found = []
    event = (ctypes.c_long * 24)()
    xlib.XSync(display, 0)
    while True:
        if not xlib.XPending(display):
            if not until_mapped or not select.select([xlib.XConnectionNumber(display)], [], [], 30)[0]:
                return found
        xlib.XNextEvent(display, event)
        seen = Input.from_buffer(event)
        if seen.type == 19:
            until_mapped = False
            continue
        found.append((KINDS.get(seen.type, seen.type), seen.detail if seen.type != 6 else 0, seen.state,
                      seen.x, seen.y, bool(seen.send_event)))


events(until_mapped=True)
xlib.XSetInputFocus(display, target, 1, 0)
events()


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=60, check=False)


counts = [0, 0]


def compare(what, ours, theirs):
    """Each side run from the pointer at the same place; their events compared."""
    xdotool("mousemove", "5", "5")
    events()
    theirs()
    expected = events()
    xdotool("mousemove", "5", "5")
    events()
    ours()
    got = events()
    counts[0] += 1
    if got == expected and expected:
        counts[1] += 1
    else:
        print("%s: ours %r, xdotool's %r" % (what, got, expected))


def calls(*lines):
    """Each side's calls: the same argument lists, one after the other."""
    return (lambda: [x_windows.xdotool(*line) for line in lines], lambda: [xdotool(*line) for line in lines])


for keys in (["Return"], ["--clearmodifiers", "Return"], ["Tab"], ["shift+Tab"], ["shift+Tab", "shift+Tab"],
             ["--clearmodifiers", "ctrl+a", "ctrl+v"], ["Escape"], ["Down", "Return"], ["space"], ["alt+g"],
             ["ctrl+comma"], ["ctrl+shift+z"], ["shift+F6"], ["BackSpace", "Escape"], ["x"], ["F2"], ["Prior"],
             ["XF86AudioPlay"], ["plus"], ["A"]):
    compare("keys %s" % " ".join(keys), *calls(["key", *keys]))
# Typed without the pause after each press and release, as the sessions that wait for what each
# key makes the program tell type them: the window receives the same events.
for keys in (["shift+Tab", "shift+Tab"], ["--clearmodifiers", "ctrl+a", "ctrl+v"], ["ctrl+shift+z"],
             ["Down", "Return"], ["A"]):
    compare("keys %s without the pauses" % " ".join(keys),
            lambda keys=keys: x_windows.send_keys(*keys, pause=0), lambda keys=keys: xdotool("key", *keys))
window = str(target)
for x, y in ((10, 20), (399, 299), (0, 0)):
    compare("click at %d,%d" % (x, y), *calls(["mousemove", "--window", window, str(x), str(y), "click", "1"]))
# On the screen's places: the window lies at 40,30. A right click, and the wheel.
for x, y, button in ((140, 130, 1), (41, 31, 3), (300, 200, 4), (300, 200, 5)):
    compare("screen click %d at %d,%d" % (button, x, y),
            *calls(["mousemove", str(x), str(y), "click", str(button)]))
compare("moves", *calls(["mousemove", "--window", window, "50", "60"], ["mousemove", "70", "80"]))
compare("a drag", *calls(["mousemove", "--window", window, "20", "20"], ["mousedown", "1"],
                         *(["mousemove", str(60 + 10 * step), "50"] for step in range(8)), ["mouseup", "1"]))
compare("a click where the pointer is", *calls(["mousemove", "100", "100"], ["click", "1"]))

# What it leaves to xdotool it does not send at all: other options and commands, a name no key
# has, a window that is gone, and --clearmodifiers while a modifier is held (xdotool lets go of
# it first).
declined = [x_windows.xdotool(*line) for line in (
    ["key", "--delay", "100", "a"], ["key", "NoSuchKeyName"], ["key"], ["click", "--repeat", "2", "1"],
    ["mousemove", "--sync", "5", "5"], ["getwindowfocus"], ["mousemove", "--window", "123456789", "1", "1", "click", "1"],
    ["mousemove", "12"])]
xdotool("keydown", "Control_L")
events()
declined.append(x_windows.xdotool("key", "--clearmodifiers", "Return"))
left = events()
xdotool("keyup", "Control_L")
events()
print("declined", declined, left)
print("%d cases, %d the same" % tuple(counts))
print("done")
