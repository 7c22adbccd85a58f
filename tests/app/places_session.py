# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the place a scrolled Albums grid is left at, kept
through a quick return and a quit. The library (albums of a track each, more than the window
shows) is made before. A run on the Albums grid turns the wheel over it, notch by notch, until
its first tile on show has moved down by rows (the grid logs where its tiles are), clicks the
sidebar's Tracks row and, as soon as that page is shown, its Albums row again: the grid comes
back on the same first tile. Then the wheel again, Tracks, and at once Ctrl+Q: after the quit
sqlite3 reads the grid's place from the file, and the next run opens the grid on it.

Usage: places_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import (click, log_text, open_window, send_keys, setup, shot, sqlite, start,  # noqa: E402
                           start_on, stop, wait_logged, xdotool)

program, log_path, library, shots = sys.argv[1:5]
setup(program, log_path, library, shots)
open(log_path, "w").close()

ALBUMS = {"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "", "otherStringId": "",
          "option": False, "isChildOfPrevnavItem": False}
# The library's albums grid keeps its place in this row.
PLACE = "SELECT viewtype || ' ' || view_scroll_position FROM playlists WHERE type = 15 AND title = " \
        "'com.corvelane.localLibrary'"


def tiles_after(mark):
    """{index: (x, y, w, h)} of the tiles the grid last logged after `mark`, or None."""
    lines = re.findall(r"Grid tiles:([^\n]*)", log_text()[mark:])
    if not lines:
        return None
    return {int(i): tuple(int(v) for v in (x, y, w, h))
            for i, x, y, w, h in re.findall(r" tile(\d+) (-?\d+),(-?\d+) (\d+)x(\d+);", lines[-1])}


def first_tile(tiles):
    """The first tile on show, as the grid counts its place: the least it logs."""
    return min(tiles) if tiles else None


def sidebar_row(mark, name):
    line = wait_logged(r"Sidebar rows:([^\n]*)", mark)
    found = re.search(r" %s (\d+),(\d+) (\d+)x(\d+);" % re.escape(name), line or "")
    return (int(found.group(1)) + int(found.group(3)) // 2, int(found.group(2)) + int(found.group(4)) // 2) \
        if found else None


def scrolled(window, mark, rows):
    """The wheel turned down over the grid a notch at a time until its first tile on show is
    `rows` rows further down; that tile, or None."""
    tiles = until(lambda: tiles_after(mark), 30)
    if not tiles:
        return None
    columns = sum(1 for _, y, _, _ in tiles.values() if y == min(t[1] for t in tiles.values()))
    start_tile = first_tile(tiles)
    x, y, w, h = tiles[start_tile]
    xdotool("mousemove", "--window", str(window), str(x + w // 2), str(y + h // 2))
    for _ in range(40):
        notch = len(log_text())
        xdotool("click", "5")
        if not until(lambda: tiles_after(notch), 30):
            break
        now = first_tile(tiles_after(notch))
        if now >= start_tile + rows * columns:
            return now
    return None


def settled(mark, wanted):
    """The first tile on show once the grid logged it at `wanted` after `mark`, or the last it
    logged if it never did within the bound."""
    if until(lambda: first_tile(tiles_after(mark)) == wanted, 30):
        return wanted
    return first_tile(tiles_after(mark))


def page_after(mark):
    return wait_logged(r"Page shown: (\w+)", mark, 30)


start_on(ALBUMS)
print("place stored first", sqlite(PLACE))
mark = len(log_text())
run = start()
try:
    window, _ = open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window:
        raise SystemExit(1)
    print("first page", page_after(mark))
    tracks, albums = sidebar_row(mark, "localLibrary.2"), sidebar_row(mark, "localLibrary.0")
    print("sidebar rows", "found" if tracks and albums else "missing")
    if not tracks or not albums:
        raise SystemExit(1)

    # Left scrolled, and back at once: the grid is where it was left.
    left = scrolled(window, mark, 2)
    print("scrolled to", "a lower row" if left else "nowhere")
    shot("places-scrolled.png", window)
    away = len(log_text())
    click(window, tracks)
    print("left for", page_after(away))
    back = len(log_text())
    click(window, albums)
    print("back on", page_after(back))
    again = settled(back, left)
    print("back at the tile left", "yes" if again == left else "no: %r, left at %r" % (again, left))

    # Left scrolled further, and the program quit at once.
    further = scrolled(window, back, 2)
    print("scrolled further", "yes" if further else "no")
    away = len(log_text())
    click(window, tracks)
    print("left again for", page_after(away))
    send_keys(window, "ctrl+q")
    run[0].wait(timeout=60)
    print("quit", "yes" if run[0].returncode is not None else "no")
finally:
    if run[0].poll() is None:
        stop(run)
    else:
        run[1].close()

stored = sqlite(PLACE)
print("place stored", "the one left" if stored == "2 %d" % (further or -1) else "%r, left at %r" % (stored, further))

# The next run opens the grid on the place stored.
start_on(ALBUMS)
mark = len(log_text())
run = start()
try:
    window, _ = open_window(mark)
    print("again page", page_after(mark))
    opened = settled(mark, further)
    print("opened at the tile left", "yes" if opened is not None and opened == further
          else "no: %r, left at %r" % (opened, further))
    shot("places-reopened.png", window)
finally:
    stop(run)
