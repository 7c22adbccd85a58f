#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The frames an X server shows in a part of a window, read back as fast as the server answers
(one GetImage a look, through tests/app/x_windows.py's connection), for the
window benchmarks to time what a user sees rather than what the program logs.

Usage: frame-watch.py WINDOW X Y WIDTH HEIGHT SECONDS
WINDOW is a window id (decimal or 0x hex); the part is in the window's coordinates; DISPLAY
names the server. Looks at the part for SECONDS, then prints one line:
"<looks> <first ms> <settled ms>", in ms since the epoch: the first look that differed from the
first one (anything changed), and the first look whose pixels match the last look's in at least
98 % of their bytes (what the part settled to: a page's rows, once they show)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app"))
import x_windows  # noqa: E402

window = int(sys.argv[1], 0)
x, y, width, height = (int(v) for v in sys.argv[2:6])
seconds = float(sys.argv[6])
if not x_windows.connected():
    sys.exit("frame-watch: no X display")


def look():
    return x_windows.window_pixels(window, x, y, width, height)


looks = []
end = time.time() + seconds
while time.time() < end:
    pixels = look()
    stamp = time.time_ns() // 1_000_000
    if pixels is not None and (not looks or looks[-1][1] != pixels):
        looks.append((stamp, pixels))
if not looks:
    sys.exit("frame-watch: the window could not be read")
first = looks[1][0] if len(looks) > 1 else -1
last = looks[-1][1]


def alike(a, b):
    if len(a) != len(b):
        return 0.0
    # Compared a 4-byte pixel at a time, in slices, to keep the look cheap in Python.
    same = sum(1 for i in range(0, len(a), 4) if a[i:i + 4] == b[i:i + 4])
    return same / (len(a) / 4)


settled = next(stamp for stamp, pixels in looks if pixels == last or alike(pixels, last) >= 0.98)
print(len(looks), first, settled)
