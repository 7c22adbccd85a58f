# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a start past the first over a library that holds
an album and no favourite, which opens on My Music's Albums, the favourite albums. What the page
says is read as a reader finds it: its info line, and the text its empty grid gives.

Usage: favorites_page_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; every wait is for a state the program shows,
with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)

open(log_path, "a").close()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window:
        sys.exit(1)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if tree.connect() else None
    if not main:
        print("no main window on the tree")
        sys.exit(1)

    def texts():
        return [e.name for e in tree.walk(main, lazy=True, shown_only=True) if e.name and e.shown()]
    said = until(lambda: [t for t in texts() if "favourite albums" in t.lower()] or None, 30)
    print("page says", said[0] if said else "nothing of favourites")
    print("info line", "No albums" if "No albums" in texts() else "other")
    w.shot("favorites-page-empty.png")
finally:
    w.stop(run)
