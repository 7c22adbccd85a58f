# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a page at 1280x800 with the playlists panel and
the filters editor floating beside it, read through the accessibility tree. The library holds a
few tracks; sqlite3 writes the smart playlist "Picked" whose rule takes all of them. The run
starts on the library's albums; the header's Playlists and then its Filter button are pressed
as a user presses them. Once both panel windows show, the page's view (its grid or track table)
and its title as a reader finds them: the view's width, whether the view or the title lies
under a panel, whether the panels lie inside the window and over each other. Then Picked is
chosen in the floating playlists panel, its filters editor beside it, and its page is read the
same way. Each page is read once it holds, and again after the program has answered the tree
since, so a layout pass still to come has had its turn.

Usage: readable_page_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the X server or the tree holds, with a bound."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CONTROLS, ITEMS, Tree, inside, overlap  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
PANELS = {"Playlists": "Playlists", "Filters": "Filter"}
# A page this wide shows three of the grid's tiles side by side with their captions, or a track
# table's number, title, artist, album and time columns at widths that hold their usual texts:
# less, and the columns are cut to a few letters each, the grid to a tile or two.
READABLE = 480


def resized(window, size):
    w.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
    return until(lambda: (lambda p: p if p and p[2:] == size else None)(x_windows.client_place(window)), 30)


def header_button(tree, main_node, name):
    return next((e.extents for e in tree.walk(main_node, prune=("tree", "list", "table", "menu bar"), lazy=True,
                                              shown_only=True)
                 if e.role in CONTROLS and e.name == name and e.shown()), None)


def panel_frame(title):
    found = next(iter(x_windows.shown_windows("^%s$" % title)), None)
    return x_windows.client_place(found) if found else None


def page_parts(tree, main_node, title):
    """The extents of the page's view (its track table or its grid of tiles) and of its title
    `title`, as a reader finds them in the content, right of the sidebar."""
    entries = [e for e in tree.walk(main_node, prune=("table cell", "list item", "tree item", "menu bar"), lazy=True,
                                    shown_only=True) if e.shown()]
    content = max((e.extents for e in entries if e.role == "layered pane"), key=lambda x: x[2] * x[3], default=None)
    if not content:
        return None, None
    within = [e for e in entries if inside(e.extents, content)]
    view = max((e.extents for e in within if e.role in ("table", "list")), key=lambda x: x[2], default=None)
    named = next((e.extents for e in within if e.name == title and e.role in ("label", "heading", "static")), None)
    return view, named


def problems_now(tree, main_node, window, title):
    """What keeps the page titled `title` from being read beside the two panels now; empty
    when nothing."""
    main = x_windows.client_place(window)
    frames = {name: panel_frame(name) for name in PANELS}
    view, named = page_parts(tree, main_node, title)
    problems = []
    for name, frame in frames.items():
        if not frame:
            problems.append("no %s panel shows" % name)
        elif not inside(frame, main):
            problems.append("the %s panel at %s outside the window %s" % (name, frame, main))
    shown = [f for f in frames.values() if f]
    if len(shown) == 2 and overlap(shown[0], shown[1]) > 0:
        problems.append("the panels over each other at %s" % shown)
    for what, extents in (("view", view), ("title", named)):
        if not extents:
            problems.append("no page %s" % what)
            continue
        for name, frame in frames.items():
            if frame and overlap(extents, frame) > 0:
                problems.append("the page's %s at %s under the %s panel at %s" % (what, extents, name, frame))
    if view and view[2] < READABLE:
        problems.append("the page's view %d wide" % view[2])
    return problems, view, frames


def report(label, tree, main_node, window, title):
    found = [["not read"], None, {}]

    def readable():
        found[:] = problems_now(tree, main_node, window, title)
        return not found[0]
    until(readable, 20)
    # Asked again: a layout pass the program still had to run has answered the tree by now.
    if not found[0]:
        found[:] = problems_now(tree, main_node, window, title)
    print(label, "view", found[1], "panels", found[2])
    print(label, "beside both panels", "readable" if not found[0] else "; ".join(found[0]))
    w.shot("readable-page-%s.png" % label.replace(" ", "-"))


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 11, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')"
         % json.dumps(rules, separators=(",", ":")))
for name, value in (("MetadataIsPanelOpen", "0"), ("PlaylistsPanelVisible", "0"), ("PlaylistsPanelDockedState", "1"),
                    ("FiltersEditorPanelVisible", "0"), ("FiltersEditorPanelDockedState", "1")):
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('%s', '%s')" % (name, value))
w.start_on({"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})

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
    print("page", w.wait_logged(r"Page shown: (albumsList)", mark))
    print("sized 1280x800", "yes" if resized(window, (1280, 800)) else "no")
    for title, button in PANELS.items():
        pressed = len(w.log_text())
        place = until(lambda: header_button(tree, main_node, button), 20)
        if not place:
            print("no header button", button)
            continue
        w.click_screen(place)
        kind = "playlists" if title == "Playlists" else "filters"
        print(title, "floats" if w.wait_logged(r"Side panel %s at (1):" % kind, pressed, 30) else "never floated")
    report("albums", tree, main_node, window, "Albums")

    # The smart playlist chosen in the floating panel, as a user chooses it: its page replaces
    # the albums' and the filters editor edits its rules.
    panel = until(lambda: next((n for n, name in tree.windows() if name == "Playlists"), None), 30)
    row = until(lambda: next((e.extents for e in tree.walk(panel, lazy=True, shown_only=True)
                              if e.role in ITEMS and e.name == "Picked" and e.shown()), None), 30) if panel else None
    if not row:
        print("no Picked row in the panel")
        sys.exit(1)
    chosen = len(w.log_text())
    w.click_screen(row)
    print("chosen", w.wait_logged(r"Page shown: (playlistDetails)", chosen, 30))
    report("smart playlist", tree, main_node, window, "Picked")
finally:
    w.stop(run)
