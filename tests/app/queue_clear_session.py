# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the play queue page's Clear button. The library
holds three tracks; sqlite3 writes the smart playlist "Picked" that takes them all. The run
starts on its page, whose Play All queues and plays them (the desktop's media controls say
Playing). The transport's Play Queue button opens the queue's page, whose rows a reader finds
in its table; a click on its Clear button, as the tree places it, leaves the track playing alone
in the queue's table, still playing, and a listening reader is told how many tracks left the
queue.

Usage: queue_clear_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, a state the tree shows or the desktop's media controls say, with a
bound."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import ReaderTree, Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
TITLES = ("Song One", "Song Two", "Song Three")


def shown(tree, node, role, name):
    """The extents of the first shown object of `role` named `name` in the main window."""
    return next((e.extents for e in tree.walk(node, prune=("table cell", "list item", "tree item"), lazy=True,
                                              shown_only=True)
                 if e.role == role and e.name == name and e.shown()), None)


def queued(tree, node):
    """The titles of the rows the queue's table shows a reader, in their order."""
    tables = [e for e in tree.walk(node, prune=("table cell", "list item", "tree item"), lazy=True, shown_only=True)
              if e.role == "table" and e.shown()]
    titles = []
    for table in tables:
        for cell in tree.walk(table.node, lazy=True, shown_only=True):
            if cell.role in ("table cell", "cell") and cell.name in TITLES and cell.name not in titles:
                titles.append(cell.name)
    return titles


def notices(reader, since):
    """The words of the notifications a reader heard come into view after the first `since`
    events: what it speaks unasked."""
    reader.pump()
    return [reader.name((e[3], e[4])) or "" for e in reader.events[since:]
            if e[:3] == ("StateChanged", "showing", 1) and reader.role((e[3], e[4])) == "notification"]


def press(place):
    w.click(None, (place[0] + place[2] // 2, place[1] + place[3] // 2))


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 11, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')"
         % json.dumps(rules, separators=(",", ":")))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
w.start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})

mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    node = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if node else "missing")
    if not node:
        sys.exit(1)
    reader = ReaderTree(tree.address)
    reader.listen()
    registry = reader.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")("object:state-changed:showing", signature="s",
                                                                           timeout=10)
    buttons = w.places(w.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)* pagePlayAllButton [^\n]*)", mark) or "")
    if "pagePlayAllButton" not in buttons:
        print("no play all button")
        sys.exit(1)
    w.click_place(window, buttons["pagePlayAllButton"])
    print("playing", "yes" if w.playerctl_reaches("Playing", "status", seconds=30) else w.player_status())
    playing = w.playerctl("metadata", "xesam:title")
    print("playing title", playing)

    opened = len(w.log_text())
    queue_button = until(lambda: shown(tree, node, "check box", "Play Queue") or
                         shown(tree, node, "push button", "Play Queue"), 20)
    if not queue_button:
        print("no Play Queue button")
        sys.exit(1)
    press(queue_button)
    print("page", w.wait_logged(r"Page shown: (tracksPlayQueue)", opened, 30))
    before = until(lambda: (lambda t: t if len(t) == len(TITLES) else None)(queued(tree, node)), 20)
    print("queued before", len(before or queued(tree, node)))
    clear = until(lambda: shown(tree, node, "push button", "Clear"), 20)
    print("clear button", "shown" if clear else "missing")
    if clear:
        print("player before the clear", w.player_status())
        since = len(reader.events)
        press(clear)
        said = "2 tracks deleted from the play queue"
        print("heard", said if until(lambda: said in notices(reader, since), 20) else notices(reader, since))
        after = until(lambda: (lambda t: t if len(t) == 1 else None)(queued(tree, node)), 20)
        now = after or queued(tree, node)
        print("queued after", len(now), "the one playing" if now == [playing] else now)
        print("player after the clear", w.player_status())
    w.shot("queue-clear.png")
finally:
    w.stop(run)
