# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the filters editor goes away with the smart
playlist it edits, every way the playlist is left and every time. The library holds two smart
playlists ("Picked", "Chosen"), a manual one ("Mix") and a playlist folder ("Box"); the run
starts on Picked with the playlists panel and the filters editor floating. Each way of leaving
(the sidebar's Albums, the panel's Mix row, its Box folder row, the other smart playlist's row
and from there Mix) is taken twice, each time after coming back to Picked through its row in
the panel: once left, no Filters window shows on the screen and the header's Filter toggle is
off, as a reader finds it; on a smart playlist the editor shows with the toggle on.

Usage: filters_leave_smart_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check: "WAY ROUND left: editor E, toggle T" for each
way and round. Nothing here waits on the clock but for an event the program logs or a state
the X server or the tree holds, with a bound."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CHECKED, CONTROLS, ITEMS, Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
PRUNE = ("tree", "list", "table", "menu bar")
PRESSED = 20


def filters_frame():
    found = next(iter(x_windows.shown_windows("^Filters$")), None)
    return x_windows.client_place(found) if found else None


def header_button(tree, main, name):
    return next((e for e in tree.walk(main, prune=PRUNE, lazy=True, shown_only=True)
                 if e.role in CONTROLS and e.name == name and e.shown()), None)


def filter_toggle(tree, main):
    """Whether the header's Filter toggle reads on, as a reader finds it; None when not found."""
    button = header_button(tree, main, "Filter")
    if not button:
        return None
    words = button.node.call("Accessible.GetState")
    return bool(words) and bool(int(words[0]) & ((1 << CHECKED) | (1 << PRESSED)))


def click_entry(entry):
    x, y, width, height = entry.extents
    w.click(None, (x + width // 2, y + height // 2))


def panel_row(tree, title):
    """The playlists panel's row `title` as a reader finds it in the panel's window."""
    node = next((n for n, name in tree.windows() if name == "Playlists" and n.visible()), None)
    if not node:
        return None
    return next((e for e in tree.walk(node, lazy=True, shown_only=True)
                 if e.role in ITEMS and e.name == title and e.shown()), None)


def sidebar_albums(tree, main):
    """The sidebar's Albums row under Local Library: the lower of the two rows of that name."""
    rows = sorted((e for e in tree.walk(main, lazy=True, shown_only=True)
                   if e.role in ITEMS and e.name == "Albums" and e.shown()), key=lambda e: e.extents[1])
    return rows[-1] if len(rows) >= 2 else None


def go(row_of, pattern):
    """Clicks the row `row_of()` finds, once it stands still (the panels arranged again as the
    editor comes and goes move its rows), until the log shows the page `pattern` names;
    whether it did."""
    last = [None]

    def still():
        row = row_of()
        same = row is not None and last[0] is not None and row.extents == last[0].extents
        last[0] = row
        return row if same else None
    for _ in range(3):
        row = until(still, 20)
        if not row:
            return False
        mark = len(w.log_text())
        click_entry(row)
        if w.wait_logged(pattern, mark, 10) is not None:
            return True
    return False


def editor_state(tree, main, wanted_shown):
    """("shown" or "gone", "on" or "off") once they are what `wanted_shown` asks, or as they
    are when the bound is over."""
    last = [None]

    def settled():
        shown = filters_frame() is not None
        on = filter_toggle(tree, main)
        last[0] = ("shown" if shown else "gone", "on" if on else "off")
        return last[0] if shown == wanted_shown and on == wanted_shown else None
    return until(settled, 15) or last[0]


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]}
predicate = json.dumps(rules, separators=(",", ":"))
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s'); "
         "INSERT INTO playlists (title, type, predicate) VALUES ('Chosen', 1, '%s'); "
         "INSERT INTO playlists (title, type) VALUES ('Mix', 0); "
         "INSERT INTO playlists (title, type) VALUES ('Box', 2); "
         "INSERT INTO playlists (title, type, parent_id) VALUES ('Inside', 0, "
         "(SELECT playlist_id FROM playlists WHERE title = 'Box'));" % (predicate, predicate))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
w.start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    w.wait_logged(r"Page shown: (playlistDetails)", mark)
    # Room for both panels side by side, the playlists panel's rows all in sight.
    w.xdotool("windowsize", "--sync", window, "1600", "1000")
    print("sized 1600x1000", "yes" if until(lambda: (lambda p: p and p[2:] == (1600, 1000))(
        x_windows.client_place(window)), 30) else "no")
    for name, panel in (("Playlists", "playlists"), ("Filter", "filters")):
        button = until(lambda: header_button(tree, main, name), 20)
        pressed = len(w.log_text())
        if button:
            click_entry(button)
        print(name, "floats" if w.wait_logged(r"Side panel %s at (1):" % panel, pressed, 30) else "not placed")
    print("on Picked", "editor %s, toggle %s" % editor_state(tree, main, True))

    ways = [
        ("sidebar", [(lambda: sidebar_albums(tree, main), r"Page shown: (albumsList)", False)]),
        ("panel row", [(lambda: panel_row(tree, "Mix"), r"Page shown: (playlistDetails)", False)]),
        ("folder", [(lambda: panel_row(tree, "Box"), r"Page shown: (\w+)", False)]),
        ("other smart", [(lambda: panel_row(tree, "Chosen"), r"Page shown: (playlistDetails)", True),
                         (lambda: panel_row(tree, "Mix"), r"Page shown: (playlistDetails)", False)]),
    ]
    on_picked = True
    for way, steps in ways:
        for round_ in (1, 2):
            label = "%s %d" % (way, round_)
            # Back on Picked through its row: its editor shows again, or is opened.
            if not on_picked and not go(lambda: panel_row(tree, "Picked"), r"Page shown: (playlistDetails)"):
                print(label, "Picked not reached")
                continue
            on_picked = False
            state = editor_state(tree, main, True)
            if state != ("shown", "on"):
                button = header_button(tree, main, "Filter")
                if button and state[1] == "off":
                    click_entry(button)
                state = editor_state(tree, main, True)
            print(label, "on Picked: editor %s, toggle %s" % state)
            for at, (row_of, pattern, smart) in enumerate(steps):
                if not go(row_of, pattern):
                    print(label, "step", at + 1, "not reached", "row", getattr(row_of(), "extents", None),
                          "filters", filters_frame(),
                          "playlists", x_windows.client_place(next(iter(x_windows.shown_windows("^Playlists$")), 0) or 0)
                          if x_windows.shown_windows("^Playlists$") else None)
                    w.shot("filters-leave-%s-%d-step-%d.png" % (way.replace(" ", "-"), round_, at + 1))
                    break
                state = editor_state(tree, main, smart)
                if smart:
                    print(label, "on the other smart playlist: editor %s, toggle %s" % state)
            else:
                print(label, "left: editor %s, toggle %s" % state)
                if state != ("gone", "off"):
                    w.shot("filters-leave-%s-%d.png" % (way.replace(" ", "-"), round_))
finally:
    w.stop(run)
