# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a playlist just made stays listed under My Playlists
in the sidebar across a kill. A first run without window makes the library; the next starts on
the albums page, where the floating playlists panel's button for a new playlist makes one, whose proposed title is typed over ("Kept
Mix") and ended with Return: the sidebar lists it under My Playlists. The program is then killed
(SIGKILL: nothing of a quit runs) and started again: the sidebar lists it there again, as a reader
finds its row.

Usage: new_playlist_kill_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the tree holds, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ITEMS, Tree, focused_text_field  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
TITLE = "Kept Mix"


def main_window(tree):
    return until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30)


def under_my_playlists(tree, main):
    """Whether the sidebar lists TITLE in a row below My Playlists and above the next
    section's first row, inside the sidebar's band, as a reader finds the rows."""
    rows = [(e.name, e.extents) for e in tree.walk(main, lazy=True)
            if e.role in ITEMS and e.shown() and e.name in ("My Playlists", "Albums", TITLE)
            and e.extents[2] > 0 and e.extents[3] > 0]
    heading = next((extents for name, extents in rows if name == "My Playlists"), None)
    if not heading:
        return None
    # The sidebar's rows share the heading's column; the next section's first row ends the band.
    column = [(name, extents) for name, extents in rows
              if extents[0] < heading[0] + heading[2] and extents[0] + extents[2] > heading[0]]
    below = sorted((extents[1], name) for name, extents in column if extents[1] > heading[1])
    names = [name for _, name in below]
    if TITLE not in names:
        return None
    return "under My Playlists" if "Albums" not in names or names.index(TITLE) < names.index("Albums") \
        else "elsewhere"


def started(mark):
    run = w.start(reader=True)
    window, _ = w.open_window(mark)
    tree = Tree()
    main = main_window(tree) if window and tree.connect() else None
    return run, window, tree, main


w.first_run()
w.start_on(w.ALBUMS_PAGE)
mark = len(w.log_text())
run, window, tree, main = started(mark)
try:
    print("window", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    w.wait_logged(r"Page shown: (albumsList)", mark)
    # The header's Playlists button floats the panel; its button for a new playlist makes one.
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", w.logged_after(mark, r"Main window header:[^\n]*") or ""))
    opened = len(w.log_text())
    w.click(window, w.centre(header["headerPlaylistButton"]))
    line = w.wait_logged(r"Side panel playlists at 1:([^\n]*)", opened, 30) or ""
    add = dict(re.findall(r" (playlistsAddNormalButton) (\d+,\d+ \d+x\d+);", line))
    panel = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None), 30)
    print("panel", "shown" if add and panel else "missing")
    if not add or not panel:
        sys.exit(1)
    chose = len(w.log_text())
    w.click(panel, w.centre(add["playlistsAddNormalButton"]))

    # Its title offered at once in its row's name editor, which has the keyboard.
    field = until(lambda: focused_text_field(tree), 30)
    print("title offered", "yes" if field else "no")
    if field:
        w.send_keys(None, "--clearmodifiers", "ctrl+a")
        w.xdotool("type", "--delay", "20", TITLE)
        w.send_keys(None, "Return")
    print("named", w.wait_logged(r"Playlists rows:[^\n]* (%s) \d" % TITLE, chose, 30))
    print("before the kill", until(lambda: under_my_playlists(tree, main), 30))
    w.shot("sidebar-new-playlist-before-kill.png")
finally:
    process, out = run
    process.kill()
    process.wait(timeout=60)
    out.close()
print("killed", process.returncode)

mark = len(w.log_text())
run, window, tree, main = started(mark)
try:
    print("window again", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    print("after the kill", until(lambda: under_my_playlists(tree, main), 30))
    w.shot("sidebar-new-playlist-after-kill.png")
finally:
    w.stop(run)
