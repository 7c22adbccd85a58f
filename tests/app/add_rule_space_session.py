# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the space bar on the rules editor's "+  Add Rule"
button. The library holds a few tracks; sqlite3 writes the smart playlist "Picked" of one rule
that takes them all. The run starts on its page, whose Play All starts it playing; the desktop's
media controls pause it (MPRIS), so that a space that reached the window's Play/Pause would
be heard there. The header's Filter button floats the filters editor, a click gives the rule's
value field the keyboard, and Tab goes on past the rule's Remove to the Add button, as a
listening reader is told. Space there: a second rule's value field is on the accessibility
tree, and the player is still paused.

Usage: add_rule_space_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, a reader is told or the desktop's media controls say, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ReaderTree, Tree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
ADD = "+  Add Rule"
VALUE = re.compile(r"Value, rule \d+")


def last_focus(events):
    return next(((e[3], e[4]) for e in reversed(events) if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1),
                None)


def rule_values(tree):
    """The rules' value fields the filters editor's window shows a reader, by their names (a
    field in a table's cell is read as the cell, its name first)."""
    node = next((n for n, name in tree.windows() if name == "Filters"), None)
    if node is None:
        return []
    found = (VALUE.match(e.name or "") for e in tree.walk(node, lazy=True, shown_only=True)
             if e.role in ("text", "cell") and e.shown())
    return sorted({m.group(0) for m in found if m})


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 11, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')"
         % json.dumps(rules, separators=(",", ":")))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
w.start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
w.sqlite("DELETE FROM preferences WHERE name LIKE 'FiltersEditorPanel%'")

# The reader listens before the program starts: the program asks which events are listened to
# as it joins the bus.
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if reader:
    reader.listen()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    tree = Tree()
    print("window", "mapped" if window and "headerFilterButton" in header and reader and tree.connect() else "missing")
    if not window or "headerFilterButton" not in header or not reader:
        sys.exit(1)
    buttons = w.places(w.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)* pagePlayAllButton [^\n]*)", mark) or "")
    if "pagePlayAllButton" not in buttons:
        print("no play all button")
        sys.exit(1)
    w.click_place(window, buttons["pagePlayAllButton"])
    print("playing", "yes" if w.playerctl_reaches("Playing", "status", seconds=30) else w.player_status())
    w.playerctl("pause")
    print("paused", "yes" if w.playerctl_reaches("Paused", "status", seconds=30) else w.player_status())

    opened = len(w.log_text())
    w.click(window, w.centre(header["headerFilterButton"]))
    places = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);",
                             w.wait_logged(r"Filters editor places:([^\n]* value0 [^\n]*)", opened, 30) or ""))
    panel = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 30)
    if "value0" not in places or not panel:
        print("no value field")
        sys.exit(1)
    last = [None]

    def settled():
        now = x_windows.client_place(panel)
        same = now is not None and now == last[0]
        last[0] = now
        return same
    until(settled, 30)
    print("rules before", " ".join(until(lambda: rule_values(tree), 15) or []) or "none")
    clicked = len(reader.events)
    for _ in range(3):
        w.click(panel, w.centre(places["value0"]))
        if until(lambda: reader.pump() or (lambda f: f and reader.role(f) == "text")(
                last_focus(reader.events[clicked:])), 5):
            break
    # Tab past the rule's Remove on to the Add button, each step once a reader is told of it.
    for _ in range(4):
        since = len(reader.events)
        w.send_keys(panel, "Tab")
        told = until(lambda: reader.pump() or (lambda f: f and reader.role(f) == "push button" and f)(
            last_focus(reader.events[since:])), 15)
        if told and reader.name(told) == ADD:
            break
    else:
        print("Tab never reached the Add button")
        sys.exit(1)
    print("keyboard on", ADD)
    w.send_keys(panel, "space")
    added = until(lambda: (lambda names: names if "Value, rule 2" in names else None)(rule_values(tree)), 15)
    print("rules after", " ".join(added or rule_values(tree)) or "none")
    # The space pressed the button alone: the player the window's Play/Pause would have started
    # is still paused.
    print("player after the space", w.player_status())
    w.shot("add-rule-space.png")
finally:
    w.stop(run)
