# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the header's Playlists and Metadata buttons in a
narrow window. The library holds a few albums; a run starts on an album's page and is taken to 1000x700 and then to its least width (the smallest size it asks the X server
for). A program at a scale of 2 (QT_SCALE_FACTOR) is taken to its least width alone, each of
its points two pixels of the screen each way. At each size each button is pressed as a user presses it: the panel's window is among the
program's windows on the accessibility tree, shown, and its frame as the X server has it lies
inside the main window's; pressed again, it goes.

Usage: narrow_panels_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the X server or the tree holds, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CONTROLS, Tree, inside  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
# The tree's places are in the program's points, the X server's in pixels.
SCALE = int(os.environ.get("QT_SCALE_FACTOR", "1"))
w.set_scale(SCALE)
BUTTONS = {"Playlists": "Playlists", "Metadata": "Metadata"}


def least_size(window):
    """The smallest size the window asks the X server for."""
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                           check=False).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
    return (int(found.group(1)), int(found.group(2))) if found else None


def resized(window, size):
    w.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
    return until(lambda: (lambda p: p if p and p[2:] == size else None)(x_windows.client_place(window)), 30)


def header_button(tree, main_node, name):
    """The header's button `name` on the screen as a reader finds it now."""
    return next((e.extents for e in tree.walk(main_node, prune=("tree", "list", "table", "menu bar"), lazy=True,
                                              shown_only=True)
                 if e.role in CONTROLS and e.name == name and e.shown()), None)


def marks_apart(window):
    """Whether the header's wordmark and its red DEBUG mark stand apart on the screen: the
    columns between the wordmark's last ink (its blue-violet letters) and the mark's first (red)
    in the header's band, as the X server shows them."""
    line = w.logged_after(0, r"Main window header:([^\n]*)") or ""
    band = re.search(r" header (\d+),(\d+) (\d+)x(\d+);", line)
    place = x_windows.client_place(window)
    if not band or not place:
        return "no header"
    _, top, _, height = (int(v) for v in band.groups())
    width = place[2]
    pixels = until(lambda: w.window_pixels(window, "%dx%d+0+%d" % (width, height, top)) or None, 10) or []
    violet, red = set(), set()
    for at, (r, g, b) in enumerate(pixels):
        x = at % width
        if b > 180 and r > 80 and g < 170 and b - g > 60:
            violet.add(x)
        elif r > 180 and g < 110 and b < 110:
            red.add(x)
    if not violet or not red:
        return "marks not seen"
    # The wordmark's last letter before the mark's first.
    first_red = min(red)
    last_violet = max((x for x in violet if x < first_red), default=None)
    if last_violet is None:
        return "marks not seen"
    gap = first_red - last_violet - 1
    # As far apart as the header's buttons stand from their neighbours.
    return "apart" if gap >= 12 else "touching (%d px between)" % gap


def panel_on_tree(tree, title):
    """The shown window titled `title` among the program's windows on the tree, its extents."""
    for node, name in tree.windows():
        if name == title and node.visible():
            extents = node.extents()
            if extents and extents[2] > 0 and extents[3] > 0:
                return extents
    return None


def panel_frame(title):
    found = next(iter(x_windows.shown_windows("^%s$" % title)), None)
    return x_windows.client_place(found) if found else None


def press(tree, main_node, name):
    button = until(lambda: header_button(tree, main_node, name), 20)
    if not button:
        return False
    x, y, width, height = button
    w.click(None, ((x + width // 2) * SCALE, (y + height // 2) * SCALE))
    return True


open(log_path, "w").close()
# An album's page: its least width and a floating panel's are more than such a window has.
album = w.sqlite("SELECT album_id FROM albums WHERE title = 'An Album'")
w.start_on({"name": "An Album", "viewType": "albumDetails", "integerId": int(album or 0), "stringId": "",
            "otherStringId": "library", "option": False, "isChildOfPrevnavItem": False})
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main_node = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if main_node else "missing")
    if not main_node:
        sys.exit(1)
    print("page", w.wait_logged(r"Page shown: (albumDetails)", mark))
    least = least_size(window)
    print("least width", least[0] if least else "unknown")
    sizes = ([("1000x700", (1000, 700))] if SCALE == 1 else []) + \
        ([("least width", (least[0], 700 * SCALE))] if least else [])
    for label, size in sizes:
        main = resized(window, size)
        print(label, "taken" if main else "not taken")
        if not main:
            continue
        if SCALE == 1:
            print(label, "wordmark and debug mark", marks_apart(window))
        for title, name in BUTTONS.items():
            if not press(tree, main_node, name):
                print(label, title, "no header button")
                continue

            def shown():
                on_tree = panel_on_tree(tree, title)
                frame = panel_frame(title)
                return (on_tree, frame) if on_tree and frame else None
            found = until(shown, 20)
            if not found:
                print(label, title, "not shown")
                continue
            # Still there when asked again: the program has answered the tree since, so a
            # panel it meant to close for want of room is gone by now.
            found = until(shown, 5)
            main = x_windows.client_place(window)
            if not found:
                print(label, title, "closed again")
                continue
            print(label, title, "shown", "inside the window" if inside(found[1], main) else "outside the window",
                  "main", main, "panel", found[1])
            w.shot("narrow-%s%s-%s.png" % (label.replace(" ", "-"), "" if SCALE == 1 else "-scale%d" % SCALE,
                                           title.lower()))
            press(tree, main_node, name)
            print(label, title, "put away" if until(lambda: panel_frame(title) is None and "gone", 20) else "stays")
finally:
    w.stop(run)
