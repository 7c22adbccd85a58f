#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The frames an X server shows in a part of a window, read back as fast as the server answers
(one GetImage a look, through tests/app/x_windows.py's connection), for the
window benchmarks to time what a user sees rather than what the program logs.

Usage: frame-watch.py WINDOW X Y WIDTH HEIGHT SECONDS [FOLDER]
WINDOW is a window id (decimal or 0x hex); the part is in the window's coordinates; DISPLAY
names the server. Looks at the part for SECONDS, then prints one line:
"<looks> <first ms> <settled ms>", in ms since the epoch: the first look that differed from the
first one (anything changed), and the first look whose pixels match the last look's in at least
98 % of their bytes (what the part settled to: a page's rows, once they show). With FOLDER,
every look that differed from the one before is kept there instead, as <stamp ms>.raw (its
bytes), and only the number of looks is printed.

       frame-watch.py still WINDOW X Y WIDTH HEIGHT QUIET LIMIT FILE
Looks until the part has not changed for QUIET seconds (at most LIMIT seconds) and keeps the
last look's bytes in FILE: what the part shows once a search's results have settled. Prints
when that last look first showed, in ms since the epoch ("-" when nothing changed).

       frame-watch.py first NAME MINWIDTH READY LIMIT
The first frame of a program's window, from before the program starts: writes READY (a file)
once it watches, then looks for a shown window whose title matches NAME (a regular
expression, as xdotool's --name) and that is at least MINWIDTH pixels wide (a main window, not
a splash), and reads the whole window back until a look shows it painted
(a sample of its pixels holds at least 16 colours: an unpainted window shows one colour, or
the two of the screen's ground). Prints "<mapped ms> <painted ms> <width>x<height>", in ms
since the epoch: the first look that found the window shown, the first painted look, and the
window's size then. At most LIMIT seconds.

       frame-watch.py click WINDOW X Y WIDTH HEIGHT FX FY FWIDTH FHEIGHT SECONDS READY
A click's page read back from its first look, taken before READY (a file) is written, so that
the caller sends the click after it: the part X Y WIDTH HEIGHT (where the page's rows or tiles
show) and the part FX FY FWIDTH FHEIGHT (the page's foot) looked at in turn for SECONDS. Prints
"<first ms> <settled ms> <foot ms> <looks>", in ms since the epoch: the first look of the first
part that differed from its first one, the first that matches its last look in at least 98 %
of its bytes, and the last look of the foot that differed from the one before ("-" when the
foot never changed).

       frame-watch.py keys FOLDER STILL... -- SEND...
The typed keys' times from the looks kept in FOLDER: STILL are the settled looks ("still") of
the part before the first key and after each key's text alone (the text up to key 1, 2, ...),
SEND each key's send in ms since the epoch. A look shows the text up to key k when, of the
settled looks, its rows are nearest (most rows the same, byte for byte) to that of a text of k
keys or more, and at least 95 % of its rows are that look's. Prints per key the ms from its
send to the first look at or after it that shows its text or a longer one ("-" for none; "="
where that text's settled look is the one before's (99.9 % of its rows), which no look can tell
apart), then,
after " | ", per key the ms to the first look after the send that differed from the one shown at
the send (anything changed)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app"))
import x_windows  # noqa: E402


def watch(window, x, y, width, height, keep_going):
    looks = []
    start = time.time()
    while keep_going(start, looks):
        pixels = x_windows.window_pixels(window, x, y, width, height)
        stamp = time.time_ns() // 1_000_000
        if pixels is not None and (not looks or looks[-1][1] != pixels):
            looks.append((stamp, pixels))
    if not looks:
        sys.exit("frame-watch: the window could not be read")
    return looks


def alike(a, b):
    if len(a) != len(b):
        return 0.0
    # Compared a 4-byte pixel at a time, in slices, to keep the look cheap in Python.
    same = sum(1 for i in range(0, len(a), 4) if a[i:i + 4] == b[i:i + 4])
    return same / (len(a) / 4)


def rows_of(pixels, row_bytes):
    return [pixels[i:i + row_bytes] for i in range(0, len(pixels), row_bytes)]


def keys(folder, stills, sends):
    looks = sorted((int(name[:-4]), open(os.path.join(folder, name), "rb").read())
                   for name in os.listdir(folder) if name.endswith(".raw"))
    settled = [open(path, "rb").read() for path in stills]
    # Every look has the part's rows; its row length is the first still's bytes over the rows
    # the caller names in the folder's "rows" file.
    with open(os.path.join(folder, "rows")) as f:
        row_bytes = len(settled[0]) // int(f.read())
    settled_rows = [rows_of(s, row_bytes) for s in settled]

    def shown(pixels):
        rows = rows_of(pixels, row_bytes)
        shares = [sum(1 for a, b in zip(rows, s) if a == b) / len(rows) for s in settled_rows]
        best = max(range(len(shares)), key=lambda k: (shares[k], k))
        return best if shares[best] >= 0.95 else -1

    kinds = [(stamp, shown(pixels), pixels) for stamp, pixels in looks]
    firsts, changes = [], []
    for k, send in enumerate(sends, start=1):
        hit = next((stamp for stamp, kind, _ in kinds if stamp >= send and kind >= k), None)
        # Where the text's results look as the text before it did, no look can tell them apart.
        same = sum(1 for a, b in zip(settled_rows[k], settled_rows[k - 1]) if a == b) / len(settled_rows[k])
        firsts.append("=" if same >= 0.999 else "-" if hit is None else str(hit - send))
        before = [pixels for stamp, _, pixels in kinds if stamp < send]
        at_send = before[-1] if before else None
        moved = next((stamp for stamp, _, pixels in kinds if stamp >= send and pixels != at_send), None)
        changes.append("-" if moved is None else str(moved - send))
    print(" ".join(firsts), "|", " ".join(changes))


def painted(pixels):
    # Every 61st pixel (prime to the usual row lengths, so the sample crosses columns too).
    return len(set(memoryview(pixels).cast("I")[::61])) >= 16


def first(name, min_width, ready, limit):
    with open(ready, "w") as f:
        f.write("watching\n")
    deadline = time.time() + limit
    window, mapped = None, None
    while time.time() < deadline:
        if window is None:
            shown = [int(w) for w in x_windows.shown_windows(name)
                     if (x_windows._size(int(w)) or (0, 0))[0] >= min_width]
            if not shown:
                # A millisecond between looks keeps the watcher from taking a core of its own
                # from the program it times (and the X server from answering it nonstop).
                time.sleep(0.001)
                continue
            window, mapped = shown[0], time.time_ns() // 1_000_000
        size = x_windows._size(window)
        if size is None or size[0] < min_width:
            window = None
            continue
        pixels = x_windows.window_pixels(window, 0, 0, size[0], size[1])
        stamp = time.time_ns() // 1_000_000
        if pixels is not None and len(pixels) % 4 == 0 and painted(pixels):
            print(mapped, stamp, f"{size[0]}x{size[1]}")
            return
    sys.exit("frame-watch: no painted window in time")


if sys.argv[1] == "keys":
    split = sys.argv.index("--")
    keys(sys.argv[2], sys.argv[3:split], [int(v) for v in sys.argv[split + 1:]])
    sys.exit(0)
if not x_windows.connected():
    sys.exit("frame-watch: no X display")
if sys.argv[1] == "first":
    first(sys.argv[2], int(sys.argv[3]), sys.argv[4], float(sys.argv[5]))
    sys.exit(0)
if sys.argv[1] == "click":
    window = int(sys.argv[2], 0)
    part = [int(v) for v in sys.argv[3:7]]
    foot = [int(v) for v in sys.argv[7:11]]
    seconds = float(sys.argv[11])
    looks, foot_looks = [], []
    start = time.time()
    while time.time() < start + seconds:
        pixels = x_windows.window_pixels(window, *part)
        stamp = time.time_ns() // 1_000_000
        if pixels is not None and (not looks or looks[-1][1] != pixels):
            looks.append((stamp, pixels))
        below = x_windows.window_pixels(window, *foot)
        stamp = time.time_ns() // 1_000_000
        if below is not None and (not foot_looks or foot_looks[-1][1] != below):
            foot_looks.append((stamp, below))
        if len(looks) == 1 and len(foot_looks) == 1 and not os.path.exists(sys.argv[12]):
            with open(sys.argv[12], "w") as f:
                f.write("looked\n")
    if not looks or not foot_looks:
        sys.exit("frame-watch: the window could not be read")
    last = looks[-1][1]
    settled = next(stamp for stamp, pixels in looks if pixels == last or alike(pixels, last) >= 0.98)
    print(looks[1][0] if len(looks) > 1 else "-", settled if len(looks) > 1 else "-",
          foot_looks[-1][0] if len(foot_looks) > 1 else "-", len(looks))
    sys.exit(0)
if sys.argv[1] == "still":
    window = int(sys.argv[2], 0)
    x, y, width, height = (int(v) for v in sys.argv[3:7])
    quiet, limit = float(sys.argv[7]), float(sys.argv[8])
    looks = watch(window, x, y, width, height,
                  lambda start, looks: time.time() < start + limit and
                  (not looks or time.time() * 1000 < looks[-1][0] + quiet * 1000))
    with open(sys.argv[9], "wb") as f:
        f.write(looks[-1][1])
    print(looks[-1][0] if len(looks) > 1 else "-")
    sys.exit(0)

window = int(sys.argv[1], 0)
x, y, width, height = (int(v) for v in sys.argv[2:6])
seconds = float(sys.argv[6])
looks = watch(window, x, y, width, height, lambda start, looks: time.time() < start + seconds)
if len(sys.argv) > 7:
    for stamp, pixels in looks:
        with open(os.path.join(sys.argv[7], f"{stamp}.raw"), "wb") as f:
            f.write(pixels)
    with open(os.path.join(sys.argv[7], "rows"), "w") as f:
        f.write(f"{height}\n")
    print(len(looks))
    sys.exit(0)
first = looks[1][0] if len(looks) > 1 else -1
last = looks[-1][1]
settled = next(stamp for stamp, pixels in looks if pixels == last or alike(pixels, last) >= 0.98)
print(len(looks), first, settled)
