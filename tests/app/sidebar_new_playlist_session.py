# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the sidebar's "+" beside My Playlists, pressed
with the mouse as a user does, then "Evening" typed straight away and Return. The new playlist's
name field holds the keyboard (as the accessibility tree says which object is focused), the
playlists outline lists a row named Evening to a reader, and after the program quit the library
file holds a playlist of that name.

Usage: sidebar_new_playlist_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; every wait is for a state the program shows,
with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import FOCUSED, Tree, entry_states  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
NAME = "Evening"


def shown_entries(tree, main):
    return tree.walk(main, lazy=True, shown_only=True)


def in_any_window(tree, test):
    """The first entry passing `test` in any of the program's windows (the playlists panel may
    float in one of its own), or None."""
    for node, _ in tree.windows():
        for entry in shown_entries(tree, node):
            if test(entry):
                return entry
    return None


def focused_field(tree):
    """The name field that holds the keyboard, once one does."""
    return in_any_window(tree, lambda e: e.role in ("text", "entry") and FOCUSED in entry_states(e))


open(log_path, "a").close()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window:
        sys.exit(1)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if tree.connect() else None
    if not main:
        print("no main window on the tree")
        sys.exit(1)
    row = until(lambda: next((e for e in shown_entries(tree, main) if e.role == "tree item"
                              and e.name == "My Playlists" and e.shown()), None), 30)
    print("my playlists row", "shown" if row else "missing")
    if not row:
        sys.exit(1)
    # The "+" sits at the row's right end, in the middle of its lower band.
    x, y, width, height = row.extents
    w.click(None, (x + width - 14, y + height - min(height, 24) // 2))
    field = until(lambda: focused_field(tree), 30)
    print("name field focused", field.name if field else "none")
    w.xdotool("type", "--delay", "20", NAME)
    w.xdotool("key", "Return")
    listed = until(lambda: in_any_window(tree, lambda e: e.role == "tree item" and e.name == NAME), 30)
    print("row listed", NAME if listed else "none")
    w.shot("sidebar-new-playlist.png")
finally:
    w.stop(run)
print("library playlists", w.sqlite("SELECT group_concat(title, '|') FROM playlists WHERE type = 0 ORDER BY title")
      .strip() or "none")
