# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the place a scrolled Albums grid is left at, kept
through a quick return and a quit. The library (albums of a track each, more than the window
shows) is made before. A run on the Albums grid turns the wheel over it, notch by notch, until
its first tile on show has moved down by rows (the grid logs where its tiles are), clicks the
sidebar's Tracks row and, as soon as that page is shown, its Albums row again: the grid comes
back on the same first tile. Then the wheel again, Tracks, and at once Ctrl+Q: after the quit
sqlite3 reads the grid's place from the file, and the next run opens the grid on it. Where the
grid is, the tile a user sees first, is read from the accessibility tree: the tiles' names and
places beside the part of the page on show. The program's own log of its tiles only paces the
wheel.

Usage: places_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree, overlap  # noqa: E402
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


def settled(tree, wanted):
    """The tile a user sees first once it is `wanted`, or the one then if it never is within
    the bound."""
    if until(lambda: top_tile(tree) == wanted, 30):
        return wanted
    return top_tile(tree)


def top_tile(tree):
    """The name of the grid's tile a user sees first (the top row's leftmost of those on show
    in the part of the page on show), as a reader's tree gives it; None while none shows."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if main is None:
        return None
    objects = tree.walk(main, prune=("table", "text", "label"))
    grid = next((e for e in objects if e.role == "list" and e.shown()
                 and any(t.parent is e and t.role == "list item" for t in objects)), None)
    if grid is None:
        return None
    # The part of the page on show: the first part round the grid shorter than the grid.
    page = grid.parent
    while page is not None and page.shown() and page.extents[3] >= grid.extents[3]:
        page = page.parent
    area = page.extents if page is not None and page.shown() else grid.extents
    shown = [t for t in objects if t.parent is grid and t.role == "list item" and t.shown()
             and overlap(t.extents, area) > 0]
    return min(shown, key=lambda t: (t.extents[1], t.extents[0])).name if shown else None


def on_tree():
    tree = Tree()
    return tree if tree.connect() else None


def page_after(mark):
    return wait_logged(r"Page shown: (\w+)", mark, 30)


start_on(ALBUMS)
print("place stored first", sqlite(PLACE))
mark = len(log_text())
run = start(reader=True)
try:
    window, _ = open_window(mark)
    print("window", "mapped" if window else "missing")
    tree = on_tree() if window else None
    if not tree:
        print("tree", "missing")
        raise SystemExit(1)
    print("first page", page_after(mark))
    tracks, albums = sidebar_row(mark, "localLibrary.2"), sidebar_row(mark, "localLibrary.0")
    print("sidebar rows", "found" if tracks and albums else "missing")
    if not tracks or not albums:
        raise SystemExit(1)

    # Left scrolled, and back at once: the grid is where it was left.
    left = scrolled(window, mark, 2) and until(lambda: top_tile(tree), 30)
    print("scrolled to", "a lower row" if left else "nowhere")
    shot("places-scrolled.png", window)
    away = len(log_text())
    click(window, tracks)
    print("left for", page_after(away))
    back = len(log_text())
    click(window, albums)
    print("back on", page_after(back))
    again = settled(tree, left)
    print("back at the tile left", "yes" if again == left else "no: %r, left at %r" % (again, left))

    # Left scrolled further, and the program quit at once.
    further = scrolled(window, back, 2)
    further_name = until(lambda: top_tile(tree), 30) if further else None
    print("scrolled further", "yes" if further_name else "no")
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
run = start(reader=True)
try:
    window, _ = open_window(mark)
    print("again page", page_after(mark))
    tree = on_tree() if window else None
    opened = settled(tree, further_name) if tree else None
    print("opened at the tile left", "yes" if opened is not None and opened == further_name
          else "no: %r, left at %r" % (opened, further_name))
    shot("places-reopened.png", window)
finally:
    stop(run)
