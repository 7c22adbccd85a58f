# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session, under a window manager: the filters editor hidden
every way it can be and shown again, with the playlists panel and the editor at PLACEMENT
(both floating, or the panel docked left and the editor right), the run on a smart playlist
("Picked", pinned to the sidebar). The ways: its page left (the sidebar's Albums) and come back
to (Picked's pinned row); its own Close button, then the header's Filter toggle pressed from
the keyboard; the main window minimised and restored (with the panels docked). After each, the header's Filter toggle
reads on, as a reader finds it, exactly while the editor shows (its window mapped on the X
server when floating, its panel shown on the tree when docked). Then the toggle is pressed
twice from the keyboard: off, the editor goes; on, it shows and the keyboard is in it, and Tab
leaves the keyboard on an object a reader is told of, in a window the X server has mapped.

Usage: filters_hidden_session.py PROGRAM LOG LIBRARY SHOTS PLACEMENT
Prints "WAY hidden: editor E, toggle T", "WAY back: editor E, toggle T", "WAY toggled off:
...", "WAY toggled on: ..." and "WAY keyboard after Tab: in a shown window|..." lines. Nothing
here waits on the clock but for an event the program logs or a state the X server or the tree
holds, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import (CHECKED, CONTROLS, ITEMS, ReaderTree, Tree, bus_address,  # noqa: E402
                             reader_application)
from remote_client import until  # noqa: E402

program, log_path, library, shots, placement = sys.argv[1:6]
w.setup(program, log_path, library, shots)
DOCKED = placement == "docked"
PRUNE = ("tree", "list", "table", "menu bar")
PRESSED = 20


def filters_window():
    found = next(iter(x_windows.shown_windows("^Filters$")), None)
    return x_windows.client_place(found) if found else None


def docked_editor(tree, main):
    return next((e for e in tree.walk(main, prune=PRUNE, lazy=True, shown_only=True)
                 if e.role not in ITEMS and e.role not in CONTROLS and e.role not in ("table", "label")
                 and e.name == "Filters" and e.shown() and e.node.visible()), None)


def editor_shown(tree, main):
    return docked_editor(tree, main) is not None if DOCKED else filters_window() is not None


def header_button(tree, main, name):
    return next((e for e in tree.walk(main, prune=PRUNE, lazy=True, shown_only=True)
                 if e.role in CONTROLS and e.name == name and e.shown()), None)


def filter_toggle(tree, main):
    button = header_button(tree, main, "Filter")
    if not button:
        return None
    words = button.node.call("Accessible.GetState")
    return bool(words) and bool(int(words[0]) & ((1 << CHECKED) | (1 << PRESSED)))


def state(tree, main, wanted):
    """("shown"|"gone", "on"|"off") once both are what `wanted` says, or as they are at the bound."""
    last = [None]

    def settled():
        shown, on = editor_shown(tree, main), filter_toggle(tree, main)
        last[0] = ("shown" if shown else "gone", "on" if on else "off")
        return last[0] if shown == wanted and on == wanted else None
    return until(settled, 15) or last[0]


def click_entry(entry):
    x, y, width, height = entry.extents
    w.click(None, (x + width // 2, y + height // 2))


def sidebar_row(tree, main, title, last=False):
    rows = sorted((e for e in tree.walk(main, lazy=True, shown_only=True)
                   if e.role in ITEMS and e.name == title and e.shown()), key=lambda e: (e.extents[0], e.extents[1]))
    rows = [r for r in rows if r.extents[0] == rows[0].extents[0]] if rows else []
    return (rows[-1] if last else rows[0]) if rows else None


def go(row_of, pattern):
    for _ in range(3):
        row = until(row_of, 20)
        if not row:
            return False
        mark = len(w.log_text())
        click_entry(row)
        if w.wait_logged(pattern, mark, 10):
            return True
    return False


def toggle_by_keys(window):
    """The keyboard onto the header's Filter toggle (Tab from where it is) and Space on it;
    whether the toggle was reached."""
    w.xdotool("windowactivate", "--sync", str(window))
    mark = len(w.log_text())
    if not w.tab_onto(window, mark, lambda stop: stop[2] == "Filter", 60):
        return False
    w.send_keys(window, "space")
    return True


def keyboard_after_tab(reader, app):
    """Where the keyboard is after one Tab from where the toggle sent it: "in a shown window", or
    what is wrong."""
    focused = x_windows.focused_window()
    if not focused or focused not in x_windows.shown_windows():
        return "X focus on %s, no mapped window" % focused
    since = len(reader.events)
    w.send_keys(None, "Tab")
    told = until(lambda: reader.pump() or next(((e[3], e[4]) for e in reversed(reader.events[since:])
                                                if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1), None), 10)
    focused = x_windows.focused_window()
    if not told:
        return "Tab told no focus"
    if not focused or focused not in x_windows.shown_windows():
        return "X focus on %s, no mapped window" % focused
    return "in a shown window" if reader.focused(app) else "no object has the keyboard"


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')"
         % json.dumps(rules, separators=(",", ":")))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
item = {"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
        "otherStringId": "", "option": False, "isChildOfPrevnavItem": False}
w.start_on(item)
pinned = [{"displayName": "Picked", "type": "myMusic", "expanded": False, "specialType": "playlistShortcut",
           "icon": "none", "accessoryButton": "none", "navItem": item}]
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListShortcuts', '%s')"
         % json.dumps(pinned).replace("'", "''"))
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('PlaylistsPanelDockedState', '%d'); "
         "INSERT OR REPLACE INTO preferences (name, value) VALUES ('FiltersEditorPanelDockedState', '%d')"
         % ((2, 3) if DOCKED else (1, 1)))
manager = w.start_window_manager()
print("window manager", "running" if manager else "missing")
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if reader:
    reader.listen()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and reader and tree.connect() else None
    app = until(lambda: reader_application(reader), 30) if main else None
    print("window", "mapped" if main and app else "missing")
    if not main or not app:
        sys.exit(1)
    w.wait_logged(r"Page shown: (playlistDetails)", mark)
    w.run("xdotool", "windowmove", "--sync", str(window), "0", "0")
    w.xdotool("windowsize", "--sync", window, "1600", "1000")
    button = until(lambda: header_button(tree, main, "Playlists"), 20)
    pressed = len(w.log_text())
    if button:
        click_entry(button)
    print("Playlists", "placed" if w.wait_logged(r"Side panel playlists at (%s):" % ("[23]" if DOCKED else "1"),
                                                 pressed, 30) else "not placed")
    # From the keyboard: a window manager's frame around the panel's window may lie over the
    # header's buttons.
    pressed = len(w.log_text())
    toggle_by_keys(window)
    print("Filter", "placed" if w.wait_logged(r"Side panel filters at (%s):" % ("[23]" if DOCKED else "1"),
                                              pressed, 30) else "not placed")
    print("start: editor %s, toggle %s" % state(tree, main, True))

    def close_button():
        if DOCKED:
            editor = docked_editor(tree, main)
            node = editor.node if editor else None
        else:
            node = next((n for n, title in tree.windows() if title == "Filters" and n.visible()), None)
        return next((e for e in tree.walk(node, prune=PRUNE, lazy=True, shown_only=True)
                     if e.role in CONTROLS and e.name == "Close" and e.shown()), None) if node else None

    def page_left():
        return go(lambda: sidebar_row(tree, main, "Albums", last=True), r"Page shown: (albumsList)")

    def page_back():
        return go(lambda: sidebar_row(tree, main, "Picked"), r"Page shown: (playlistDetails)")

    def closed():
        button = until(close_button, 20)
        if button:
            click_entry(button)
        return bool(button)

    def minimised():
        w.run("xdotool", "windowminimize", "--sync", str(window))
        return bool(until(lambda: window not in x_windows.shown_windows(), 20))

    def restored():
        # As a task bar restores it (asked again while a busy window manager has not yet).
        for _ in range(3):
            x_windows.restore(window)
            if until(lambda: window in x_windows.shown_windows(), 10):
                return True
        return False
        x_windows.restore(window)
        until(watch, 3)
        print("main window states", seen)
        print("log", re.findall(r"[^\n]*(?:Side panel|[Mm]inimi|away|WindowState)[^\n]*", w.log_text()[-20000:])[-10:])
        return False

    ways = [("page left", page_left, page_back), ("panel closed", closed, lambda: toggle_by_keys(window))]
    # With a panel floating, the window manager here kept the main window minimised when asked
    # to bring it back: that way is taken with the panels docked.
    if DOCKED:
        ways.append(("minimised", minimised, restored))
    for way, hide, back in ways:
        if not hide():
            print(way, "not hidden")
            continue
        if way != "minimised":
            print(way, "hidden: editor %s, toggle %s" % state(tree, main, False))
        else:
            print(way, "hidden: editor", "shown" if filters_window() else "gone")
        if not back():
            print(way, "not back")
            continue
        print(way, "back: editor %s, toggle %s" % state(tree, main, True))
        if not toggle_by_keys(window):
            print(way, "toggle not reached")
            continue
        print(way, "toggled off: editor %s, toggle %s" % state(tree, main, False))
        if not toggle_by_keys(window):
            print(way, "toggle not reached")
            continue
        print(way, "toggled on: editor %s, toggle %s" % state(tree, main, True))
        print(way, "keyboard after Tab:", keyboard_after_tab(reader, app))
        w.shot("filters-hidden-%s-%s.png" % (placement, way.replace(" ", "-")))
finally:
    w.stop(run)
    if manager:
        manager.terminate()
        manager.wait(timeout=30)
