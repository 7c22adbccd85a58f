# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: every key that moves a long table's current row
leaves that row shown. The library holds more tracks than a page shows; the run opens PAGE
("tracks", the library's Tracks, or "playlist", a playlist holding every track). A click on the
table's first row gives it the keyboard; then each key of the table (Page Down and Page Up,
End and Home, and their Ctrl forms, each several times so that each starts from a row in the
middle as well as from an end) is pressed as a user presses it. After each, the row a reader is
told has the keyboard lies inside the part of the page the window shows: its extents, as the
tree gives them, inside the table's scrolled area's and the main window's.

Usage: table_keys_session.py PROGRAM LOG LIBRARY SHOTS PAGE
Prints "name value" lines for the test to check: "KEY shown" or "KEY hidden ..." for each key
pressed, in order, then "keys done N". Nothing here waits on the clock but for an event the
program logs or tells a reader, or a state the tree holds, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ITEMS, ReaderTree, bus_address, inside, reader_application  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, page = sys.argv[1:6]
w.setup(program, log_path, library, shots)
# From the top: down a page at a time to the end and back, then to the ends and back again.
# Each moves the row: none is pressed where it would not.
KEYS = ["Next", "Next", "Next", "Prior", "End", "Prior", "Prior", "Home", "ctrl+Next", "ctrl+End", "ctrl+Prior",
        "Prior", "ctrl+Home", "Next", "End", "Home", "ctrl+End", "ctrl+Prior", "ctrl+Home", "ctrl+Next"]
COMPONENT = "org.a11y.atspi.Component"
TABLE = "org.a11y.atspi.Table"


def extents(tree, ref):
    found = tree.call(ref, "GetExtents", __import__("dbus").UInt32(0), interface=COMPONENT)
    return tuple(int(v) for v in found) if found is not None and len(found) == 4 else None


def shown_table(tree, main):
    """The shown table with the most rows in the main window, and the scrolled area around it
    (the nearest ancestor a reader meets as a scroll pane, else the table itself)."""
    tables = [(ref, parents) for ref, role, states, parents in _walk_with_parents(tree, main) if role == "table"]
    best = None
    for ref, parents in tables:
        rows = tree.prop(ref, "NRows", interface=TABLE)
        if rows is not None and (best is None or int(rows) > best[2]):
            best = (ref, parents, int(rows))
    if not best:
        return None
    ref, parents, rows = best
    # The part of the page that shows the table: the nearest object around it that is less
    # high than it (the page's scrolled area, when the page scrolls the whole table), else the
    # table itself, which then scrolls its own rows.
    own = extents(tree, ref)
    area = next((p for p in reversed(parents) if own and (extents(tree, p) or own)[3] < own[3]), ref)
    return ref, area, rows


def _walk_with_parents(tree, root):
    """(ref, role, states, the refs above it) of the visible objects under `root`, tables' cells
    left out."""
    stack = [(root, [])]
    while stack:
        ref, above = stack.pop()
        role = tree.role(ref)
        states = tree.states(ref)
        if ref != root and 30 not in states:
            continue
        yield ref, role, states, above
        if role in ("table", "tree", "list", "menu bar") or role in ITEMS:
            continue
        stack.extend((child, above + [ref]) for child in reversed(tree.children(ref)))


def focused_item(tree, count):
    """The cell a reader was last told took the keyboard among the events after the first
    `count`, once one was (the table itself may be told of first)."""
    def told_cell():
        tree.pump()
        for e in reversed(tree.events[count:]):
            ref = (e[3], e[4])
            # A table's cell is a "cell" to the toolkit's bridge.
            if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1 and tree.role(ref) in ITEMS | {"cell"}:
                return ref
        return None
    return until(told_cell, 15)


w.first_run()
if page == "playlist":
    w.sqlite("INSERT INTO playlists (title, type) VALUES ('Long', 0); "
             "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT p.playlist_id, t.track_id, "
             "t.track_id FROM playlists AS p, tracks AS t WHERE p.title = 'Long'")
    long_list = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Long'") or 0)
    w.start_on({"name": "Long", "viewType": "playlistDetails", "integerId": long_list, "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
else:
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')")
count = int(w.sqlite("SELECT count(*) FROM tracks") or 0)
# The reader listens before the program starts: the program asks which events are listened to
# as it joins the bus.
address = until(bus_address, 30)
tree = ReaderTree(address) if address else None
if tree:
    tree.listen()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    app = until(lambda: reader_application(tree), 60) if tree and window else None
    main = until(lambda: next((c for c in tree.children(app) if tree.name(c) == "Corvelane Forge"), None), 30) \
        if app else None
    print("window", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    print("table", w.wait_logged(r"Table shown: (%d) rows" % count, mark, 60), "rows of", count)
    found = until(lambda: shown_table(tree, main), 30)
    if not found:
        print("no table on the tree")
        sys.exit(1)
    table, area, rows = found
    first = until(lambda: tree.call(table, "GetAccessibleAt", 0, 1, interface=TABLE), 15)
    first = (str(first[0]), str(first[1])) if first else None
    place = extents(tree, first) if first else None
    if not place:
        print("no first row on the tree")
        sys.exit(1)
    # Without a window manager nothing gives the window the keyboard but the session.
    w.give_keyboard(window)
    heard = len(tree.events)
    w.click(None, (place[0] + place[2] // 2, place[1] + place[3] // 2))
    print("first row clicked", "focused" if focused_item(tree, heard) else "not focused")
    pressed = 0
    for key in KEYS:
        heard = len(tree.events)
        w.send_keys(window, key)
        item = focused_item(tree, heard)
        cell = extents(tree, item) if item else None
        if item and not cell:
            # The cell told of is gone: the rows arriving after a jump made the table's cells
            # anew. A reader looks for the one that has the keyboard now.
            found = until(lambda: (lambda f: f if f and f[1] in ITEMS | {"cell"} else None)(tree.focused_object(main)), 15)
            item = found[0] if found else None
            cell = extents(tree, item) if item else None
        # The row is told of as it becomes current, and the page scrolls it into view in the
        # same turn: the place is read until it shows, within a bound, so that a reading taken
        # between the two on a loaded machine is not taken for the place the row is left at.
        def placed():
            now = extents(tree, item) if item else None
            part, window_place = extents(tree, area), x_windows.client_place(window)
            return (now, part, window_place) if now and part and window_place and inside(now, part, 1) and \
                inside(now, window_place, 1) else None
        settled = until(placed, 5) if cell else None
        if settled:
            cell, shown_part, frame = settled
        else:
            cell = extents(tree, item) if item else None
            shown_part = extents(tree, area)
            frame = x_windows.client_place(window)
        pressed += 1
        if not cell or not shown_part:
            told = [(e[1], e[2], tree.role((e[3], e[4])), tree.name((e[3], e[4]))) for e in tree.events[heard:]]
            print(key, "no current row", cell, shown_part, "told", told[-6:])
        elif inside(cell, shown_part, 1) and inside(cell, frame, 1):
            print(key, "shown", tree.name(item))
        else:
            print(key, "hidden", tree.name(item), "row", cell, "shown part", shown_part, "window", frame)
            w.shot("table-keys-%s-%d-%s.png" % (page, pressed, key.replace("+", "-")))
    print("keys done", pressed)
finally:
    w.stop(run)
