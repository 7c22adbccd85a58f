# SPDX-License-Identifier: GPL-3.0-or-later
"""The sessions' own window lookups (x_windows) asked beside xdotool's, on windows of known
names, processes and states made here: prints what each gave where they differ, then how many
lookups gave the same (the screen's size and windows resized among them), and which resizes
it leaves to xdotool. Then how many reads of a window's pixels, and of the screen's, differ
from those a GetImage down the connection gives, and how many went through shared memory. Then a window closed by x_windows gets the close button's message.
Prints "done" at the end.

Usage: x_windows_session.py PROGRAM LOG   (both unused: no program runs)"""
import ctypes
import re
import select
import subprocess

import x_windows
from x_test_client import xlib

display = xlib.XOpenDisplay(None)
root = xlib.XDefaultRootWindow(display)
XA_STRING, XA_CARDINAL, XA_WM_NAME, PROP_MODE_REPLACE = 31, 6, 39, 0
utf8 = xlib.XInternAtom(display, b"UTF8_STRING", 0)
net_name = xlib.XInternAtom(display, b"_NET_WM_NAME", 0)
net_pid = xlib.XInternAtom(display, b"_NET_WM_PID", 0)


def window(parent=root, wm_name=None, net_wm_name=None, pid=None, mapped=True):
    made = xlib.XCreateSimpleWindow(display, parent, 10, 10, 100, 80, 0, 0, 0)
    if wm_name is not None:
        text = wm_name.encode("latin-1")
        xlib.XChangeProperty(display, made, XA_WM_NAME, XA_STRING, 8, PROP_MODE_REPLACE, text, len(text))
    if net_wm_name is not None:
        text = net_wm_name.encode()
        xlib.XChangeProperty(display, made, net_name, utf8, 8, PROP_MODE_REPLACE, text, len(text))
    if pid is not None:
        value = ctypes.c_long(pid)
        xlib.XChangeProperty(display, made, net_pid, XA_CARDINAL, 32, PROP_MODE_REPLACE,
                             ctypes.cast(ctypes.byref(value), ctypes.c_char_p), 1)
    if mapped:
        xlib.XMapWindow(display, made)
    return made


# Each name as Qt sets it (both properties), unless a case says otherwise.
main = window(wm_name="Corvelane Forge", net_wm_name="Corvelane Forge", pid=4242)
hidden = window(wm_name="Corvelane Forge", net_wm_name="Corvelane Forge", pid=4242, mapped=False)
window(wm_name="Corvelane Forge Mini Player", net_wm_name="Corvelane Forge Mini Player", pid=4242)
# Mapped inside a shown window, and inside one that is not shown.
window(main, wm_name="Playlists", net_wm_name="Playlists")
window(hidden, wm_name="Playlists", net_wm_name="Playlists")
# A title only in the older property, or only in the newer one (none to xdotool), or spelt
# otherwise in each.
window(wm_name="Filters")
window(net_wm_name="Sort")
window(wm_name="Cafe", net_wm_name="Café au lait")
window(pid=777)
window(wm_name="Choose a folder", net_wm_name="Choose a folder", pid=777)
window(wm_name="Choose", net_wm_name="Choose", mapped=False, pid=777)
xlib.XSync(display, 0)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60).stdout.split()


counts = [0, 0]


def compare(what, ours, theirs):
    counts[0] += 1
    if ours == theirs and theirs:
        counts[1] += 1
    else:
        print(what + ": ours %r, xdotool's %r" % (ours, theirs))


for pattern in ("^Corvelane Forge$", "Corvelane", "^Playlists$", "^Filters$", "^Cafe$", "^Choose",
                "^CORVELANE FORGE MINI PLAYER$"):
    compare("name " + pattern, x_windows.shown_windows(pattern), xdotool("search", "--onlyvisible", "--name", pattern))
for pid in (4242, 777):
    compare("pid %d" % pid, x_windows.shown_windows(pid=pid), xdotool("search", "--onlyvisible", "--pid", str(pid)))
compare("pid and name", x_windows.shown_windows("^Choose", pid=777),
        xdotool("search", "--all", "--onlyvisible", "--pid", "777", "--name", "^Choose"))
for pattern in ("^Nothing here$", "^Sort$", "^Café"):
    compare("no window " + pattern, x_windows.shown_windows(pattern) or ["none"],
            xdotool("search", "--onlyvisible", "--name", pattern) or ["none"])
compare("window pid", [x_windows.window_pid(main)], xdotool("getwindowpid", str(main)))
for target in (main, root):
    xlib.XSetInputFocus(display, target, 1, 0)
    xlib.XSync(display, 0)
    compare("focus", [x_windows.focused_window()], xdotool("getwindowfocus", "-f"))

compare("screen size", [str(value) for value in x_windows.display_size()], xdotool("getdisplaygeometry"))


def size_of(window):
    return re.findall(r"Geometry: (\S+)", " ".join(xdotool("getwindowgeometry", str(window))))


# A window resized from here and one resized by xdotool, each from the same size to the same
# size, then asked again for the size it has (which xdotool sends nothing for).
ours, theirs = window(wm_name="Ours"), window(wm_name="Theirs")
xlib.XSync(display, 0)
for width, height in ((240, 130), (240, 130), (90, 300)):
    sized = x_windows.xdotool("windowsize", "--sync", str(ours), str(width), str(height))
    xdotool("windowsize", "--sync", str(theirs), str(width), str(height))
    compare("resized to %dx%d" % (width, height), size_of(ours) if sized else [], size_of(theirs))

print("%d lookups, %d the same" % tuple(counts))


# A window of known pixels: its background and two windows inside it of other colours, on a
# part of the screen no other window covers; read as x_windows reads it and as a GetImage down
# the connection reads it (ZPixmap, all planes), which each read must match byte for byte.
def socket_read(drawable, x, y, width, height):
    pointer = xlib.XGetImage(display, drawable, x, y, width, height, 0xFFFFFFFF, 2)
    if not pointer:
        return None
    data_at, line = ctypes.c_void_p.from_address(pointer + 16).value, ctypes.c_int.from_address(pointer + 44).value
    data = ctypes.string_at(data_at, line * height)
    xlib.XDestroyImage(pointer)
    return data


BACKGROUND, RED, GREEN = 0x123456, 0xFF0000, 0x00FF80
painted = xlib.XCreateSimpleWindow(display, root, 400, 100, 200, 120, 0, 0, BACKGROUND)
for x, y, width, height, colour in ((10, 10, 40, 30, RED), (60, 20, 50, 90, GREEN)):
    xlib.XMapWindow(display, xlib.XCreateSimpleWindow(display, painted, x, y, width, height, 0, 0, colour))
xlib.XMapWindow(display, painted)
xlib.XSync(display, 0)


def expected(x, y, width, height):
    """The colours of that part of the painted window, pixel by pixel (blue, green, red)."""
    def colour(column, row):
        for left, top, w, h, inside in ((10, 10, 40, 30, RED), (60, 20, 50, 90, GREEN)):
            if left <= column < left + w and top <= row < top + h:
                return inside
        return BACKGROUND
    return [colour(column, row).to_bytes(3, "little") for row in range(y, y + height) for column in range(x, x + width)]


screen_width, screen_height = x_windows.display_size()
pixel_reads = 0
# The whole window, a part of it, the screen over it, the whole screen (a larger segment), a
# part again (the larger one reused), and reads outside the window that neither way can make.
for what, drawable, rect, window_rect in (
        ("window", painted, (0, 0, 200, 120), (0, 0, 200, 120)),
        ("part", painted, (5, 8, 70, 40), (5, 8, 70, 40)),
        ("screen over it", root, (400, 100, 200, 120), (0, 0, 200, 120)),
        ("whole screen", root, (0, 0, screen_width, screen_height), None),
        ("part after", painted, (55, 15, 20, 100), (55, 15, 20, 100)),
        ("past the window", painted, (150, 100, 100, 40), None),
        ("past the screen", root, (screen_width - 10, 0, 20, 20), None)):
    ours = (x_windows.screen_pixels if drawable == root else
            lambda *r: x_windows.window_pixels(painted, *r))(*rect)
    theirs = socket_read(drawable, *rect)
    pixel_reads += 1
    if ours != theirs:
        print("pixels %s: ours %s, the connection's %s" % (what, ours and len(ours), theirs and len(theirs)))
    elif window_rect and not ours or window_rect and [ours[at:at + 3] for at in range(0, len(ours), 4)] != expected(*window_rect):
        print("pixels %s: not the window's colours" % what)
    else:
        pixel_reads -= 1
print("pixel reads differing", pixel_reads, "read through shared memory", x_windows.x_shared_image.reads)
print("resizes declined", [x_windows.xdotool("windowsize", *line) for line in (
    ["--usehints", str(ours), "10", "10"], [str(ours), "50%", "10"], [str(ours), "0", "10"],
    ["123456789", "10", "10"])])

# The close button's message reaches the client that made the window.
WM_DELETE_WINDOW = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
WM_PROTOCOLS = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
print("close sent", x_windows.close(str(main)))
event = (ctypes.c_long * 24)()
message = None
while message is None:
    if not xlib.XPending(display) and not select.select([xlib.XConnectionNumber(display)], [], [], 30)[0]:
        break
    while xlib.XPending(display):
        xlib.XNextEvent(display, event)
        # A ClientMessage: its type, then at the offsets of XClientMessageEvent its window, message
        # type and first datum.
        if ctypes.c_int.from_buffer(event).value == 33:
            message = (event[4], event[5], event[7])
print("close message", message == (main, WM_PROTOCOLS, WM_DELETE_WINDOW))
if message != (main, WM_PROTOCOLS, WM_DELETE_WINDOW):
    print("the message: %r, of window %d" % (message, main))
print("done")
