# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the track metadata panel over a selection that holds
a cue sheet's track. The library holds three plain FLAC tracks and the two tracks of a cue sheet; the
window opens on the library's tracks. A double click on the first row plays it (the desktop's
controls say Playing); the header's metadata button opens the panel; the three plain rows and
the cue sheet's first, the table's first four, are selected. The panel's words, as a reader finds them on the accessibility tree,
say why one of them keeps its tags, and its Genre field stays editable for the others. Then the
cue sheet's other row alone: the words say that nothing can be edited, and why; a space typed in the
panel leaves the music playing (read from the desktop's controls once a click on the header's
Playlists button, typed after the space, has opened that panel).

Usage: shared_file_panel_session.py PROGRAM LOG SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the tree or the desktop's controls hold, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CONTROLS, ENABLED, ITEMS, Tree  # noqa: E402
from remote_client import send_keys, until  # noqa: E402

program, log_path, shots = sys.argv[1:4]
w.setup(program, log_path, "", shots)
SOME = "1 of these tracks is part of a file holding several tracks"
NONE = "Nothing here can be edited: this track is part of a file holding several tracks"


def status():
    return subprocess.run(["playerctl", "-p", "corvelane", "status"], capture_output=True, text=True,
                          check=False).stdout.strip()


def row_point(row):
    """The screen point of row `row` (from 0) of the library's tracks, where the table logs itself."""
    found = [m for m in re.finditer(r"Table geometry: (-?\d+) (-?\d+)", w.log_text())]
    if not found:
        return None
    x, y = int(found[-1].group(1)), int(found[-1].group(2))
    return x + 120, y + 35 + 41 * row + 20


def click_row(window, row, double=False):
    x, y = row_point(row)
    w.xdotool("mousemove", "--window", window, str(x), str(y), "click", "--repeat", "2" if double else "1", "1")


def panel_words(tree):
    """The texts a reader finds in the shown Metadata window, and the Genre field's node."""
    node = next((n for n, name in tree.windows() if name == "Metadata" and n.visible()), None)
    if not node:
        return [], None
    texts, genre = [], None
    for entry in tree.walk(node, prune=("table", "tree", "list"), lazy=True):
        if entry.role == "label" and entry.name and entry.shown():
            texts.append(entry.name)
        if entry.role in ("entry", "text") and entry.name == "Genre" and entry.shown():
            genre = entry
    return texts, genre


def notice(tree, start):
    """The panel's words that begin with `start`, once a reader finds them; and the Genre field."""
    found = until(lambda: (lambda t: next(((text, t[1]) for text in t[0] if text.startswith(start)), None))(
        panel_words(tree)), 30)
    return found or (None, None)


def cell(tree, main, title):
    """The place on the screen of the library's row titled `title`, where a reader finds it."""
    return until(lambda: next((e.extents for e in tree.walk(main, lazy=True)
                               if e.role in ITEMS | {"cell"} and e.name == title and e.shown()), None), 30)


def header_button(tree, name):
    main = next((n for n, label in tree.windows() if label == "Corvelane Forge"), None)
    return next((e.extents for e in tree.walk(main, prune=("tree", "list", "table", "menu bar"), lazy=True,
                                              shown_only=True)
                 if e.role in CONTROLS and e.name == name and e.shown()), None) if main else None


open(log_path, "w").close()
mark = 0
run = w.start(reader=True)
try:
    window, logged = w.open_window(mark)
    tree = Tree()
    if not window or not tree.connect() or not w.wait_logged(r"Table shown: (5) rows", mark):
        print("window missing")
        sys.exit(1)
    print("window mapped")
    click_row(window, 0, double=True)
    print("playing", "yes" if w.playerctl_reaches("Playing", "status", seconds=60) else status())

    metadata = until(lambda: header_button(tree, "Metadata"), 30)
    w.click_screen(metadata)
    if not until(lambda: next((n for n, name in tree.windows() if name == "Metadata" and n.visible()), None), 30):
        print("no metadata panel")
        sys.exit(1)
    # The three plain tracks and the cue sheet's first, the rows the table lists first: the
    # first clicked, the selection drawn down to the fourth with Shift and the arrow key.
    main = next((n for n, label in tree.windows() if label == "Corvelane Forge"), None)
    rows = [cell(tree, main, title) for title in ("first", "second", "third", "Sheet Song")]
    if not all(rows) or sorted(rows, key=lambda r: r[1]) != rows:
        print("rows not in the table's order", rows)
        sys.exit(1)
    shown = len(w.log_text())
    w.click_screen(rows[0])

    def first_row_alone(text):
        """the table's selection, as it last logged it, the first row alone: the double-click
        that played may have chosen it already, and a click on it then changes nothing"""
        chosen = re.findall(r"Table selection:([ \d]*)\n", text)
        return bool(chosen) and chosen[-1] == " 0"
    w.wait_logged(first_row_alone, 0, 30)
    send_keys(window, "shift+Down", "shift+Down", "shift+Down")
    w.wait_logged(r"Table selection: (0 1 2 3)\n", shown, 30)
    text, genre = notice(tree, SOME)
    print("four selected words", "said" if text else "missing", text or panel_words(tree)[0])
    states = genre.node.call("Accessible.GetState") if genre else None
    enabled = bool(states) and bool(int(states[0]) & (1 << ENABLED))
    print("four selected genre", "editable" if enabled else "disabled")
    w.shot("shared-file-four-selected.png")

    # The cue sheet's second track alone, the next row down.
    picked = len(w.log_text())
    send_keys(window, "Down")
    w.wait_logged(r"Table selection: (4)\n", picked, 30)
    text, genre = notice(tree, NONE)
    print("cue sheet alone words", "said" if text else "missing", text or panel_words(tree)[0])
    w.shot("shared-file-alone.png")

    # A space typed in the panel, then a click on the header's Playlists button: the X server
    # hands the program the two in that order, so once the playlists panel shows the space has
    # had its effect.
    panel = next(iter(x_windows.shown_windows("^Metadata$")), None)
    send_keys(panel, "space")
    w.click_screen(until(lambda: header_button(tree, "Playlists"), 30))
    until(lambda: next((n for n, name in tree.windows() if name == "Playlists" and n.visible()), None), 30)
    print("after the space", status())
finally:
    w.stop(run)
