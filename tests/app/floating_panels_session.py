# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: two floating panels open at once, read where they
land, the X server's frames of the panel windows against the main window's. A first run without
window makes the library, into which sqlite3 writes a smart playlist "Picked" with a rule and a
playlist "Mix". The next run starts on Picked's page with the window at 1280x800: the header's
playlists button floats the playlists panel, its metadata button the metadata panel beside it
(and, in the larger window, its sort button the sort editor);
the metadata panel put away, the header's filter button floats the filters editor on Picked's
rules beside the playlists panel, and again once a smart playlist is made in the panel. Each pair: no frame over another, each inside the window and
in its right part, none over a header control or its focus mark. Then every panel is put away,
the window grown to 1600x1000 (no visit to any other size), and the playlists panel opened
again: it lies at the window's right edge, and the two pairs are checked again there. Last, the
history, where the filters editor has nothing to edit, takes it away until Back.
Screens go to SHOTS.

Usage: floating_panels_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the X server holds, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CONTROLS, ITEMS, Tree, overlap  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
TITLES = {"playlists": "Playlists", "metadata": "Metadata", "filters": "Filters", "sort": "Sort"}
# The header's buttons as a reader hears them.
BUTTONS = {"playlists": "Playlists", "metadata": "Metadata", "filters": "Filter", "sort": "Sort"}
# A focus mark is drawn this far around a control at most.
FOCUS_MARK = 3


def frame(title):
    """(x, y, width, height) on the screen of the shown panel window titled `title`, or None."""
    found = next(iter(x_windows.shown_windows("^%s$" % title)), None)
    return x_windows.client_place(found) if found else None


def header_controls(tree, main_node, band):
    """{name: (x, y, width, height)} on the screen of the controls a reader finds in the
    header's band `band` (its top and bottom), at the window's size now."""
    top, bottom = band
    found = {}
    for entry in tree.walk(main_node, prune=("tree", "list", "table", "menu bar"), lazy=True, shown_only=True):
        if entry.role in CONTROLS and entry.shown():
            x, y, width, height = entry.extents
            if y >= top and y + height <= bottom:
                found.setdefault(entry.name or entry.role, entry.extents)
    return found


def toggle(window, header, panel, placement):
    """Presses the header's button of `panel` until the log says it went to `placement`; the
    panel's window frame once the X server shows it (None when hidden)."""
    pressed = len(w.log_text())
    x, y, width, height = header[BUTTONS[panel]]
    w.click(None, (x + width // 2, y + height // 2))
    if w.wait_logged(r"Side panel %s at (%d):" % (panel, placement), pressed, 30) is None:
        return "never placed"
    if placement == 0:
        return None if until(lambda: frame(TITLES[panel]) is None and "gone", 30) else "still shown"
    # The frame the panel was given once it laid itself out: the same two looks in a row.
    last = [None]

    def settled():
        now = frame(TITLES[panel])
        same = now is not None and now == last[0]
        last[0] = now
        return now if same else None
    until(lambda: frame(TITLES[panel]), 30)
    w.wait_logged(r"Side panel %s at %d:" % (panel, placement), pressed, 5)
    return until(settled, 30) or last[0]


def right_part(main, panel):
    """Whether `panel` lies inside the main window, right of its middle third's start."""
    x, y, width, height = panel
    mx, my, mw, mh = main
    return x >= mx + mw // 3 and y >= my and x + width <= mx + mw and y + height <= my + mh


def over_header(header, panel):
    """The header controls `panel` lies over, their focus marks counted (the header's band
    itself, which ends where the panels begin, aside)."""
    names = []
    for name, (x, y, width, height) in header.items():
        mark = (x - FOCUS_MARK, y - FOCUS_MARK, width + 2 * FOCUS_MARK, height + 2 * FOCUS_MARK)
        if overlap(mark, panel):
            names.append(name)
    return names


def pair(size, window, header, first, second):
    """Opens `second` beside the floating `first` and prints what the two frames show."""
    two = toggle(window, header, second, 1)
    report("%s %s and %s" % (size, first, second), window, header, first, second, two)


def report(label, window, header, first, second, two):
    """What the frames of the floating `first` and `second` (its frame `two`, or why none) show."""
    main = x_windows.client_place(window)
    one = frame(TITLES[first])
    if not isinstance(two, tuple) or not one:
        print(label, "not both shown:", one, two)
        return None
    print(label, "overlap", overlap(one, two))
    beside = one[0] >= two[0] + two[2] or two[0] >= one[0] + one[2]
    print(label, "lie", "side by side" if beside else "one above the other", "heights", one[3], two[3])
    for panel, place in ((first, one), (second, two)):
        print(label, panel, "in the right part" if right_part(main, place) else "elsewhere", "main", main, "panel", place)
        print(label, panel, "over header", " ".join(over_header(header, place)) or "none")
    # The pair as a whole ends at the window's right edge: no empty page beside it.
    print(label, "right edge", "at the window's" if max(one[0] + one[2], two[0] + two[2]) == main[0] + main[2]
          else "at %d of %d" % (max(one[0] + one[2], two[0] + two[2]), main[0] + main[2]))
    w.shot("floating-%s.png" % label.replace(" ", "-"))
    return one, two


def smart_playlist_made(window, header, tree, title):
    """The floating playlists panel's smart button, `title` typed over the proposed name and
    Return: the new playlist's page opens with its filters editor floating; the two frames
    reported, and whether the new playlist's row, as a reader finds it, lies clear of the editor."""
    line = w.logged_after(0, r"Side panel playlists at 1:([^\n]*)") or ""
    add = dict(re.findall(r" (playlistsAddSmartButton) (\d+,\d+ \d+x\d+);", line))
    panel = next(iter(x_windows.shown_windows("^Playlists$")), None)
    if not add or not panel:
        return print("smart button missing")
    made = len(w.log_text())
    w.click(panel, w.centre(add["playlistsAddSmartButton"]))
    if not w.wait_logged(r"Playlists rows:[^\n]* (New Playlist) \d", made, 30):
        return print("no new playlist row")
    w.send_keys(panel, "--clearmodifiers", "ctrl+a")
    w.xdotool("type", "--delay", "20", title)
    w.send_keys(panel, "Return")
    if not w.wait_logged(r"Side panel filters at (1):", made, 30):
        return print("the new smart playlist opened no filters editor")
    editor = until(lambda: frame(TITLES["filters"]), 30)
    frames = report("new smart playlist playlists and filters", window, header, "playlists", "filters", editor)
    if not frames:
        return None
    # The new row as a reader finds it in the playlists panel's window.
    node = until(lambda: next((n for n, name in tree.windows() if name == "Playlists"), None), 15)
    row = until(lambda: next((e.extents for e in tree.walk(node, lazy=True)
                              if e.name == title and e.role in ITEMS and e.shown()), None), 30) if node else None
    print("new row", "clear of the editor" if row and not overlap(row, frames[1]) else "covered" if row else "not found")
    return frames
def resize(window, width, height):
    w.xdotool("windowsize", "--sync", window, str(width), str(height))
    return until(lambda: (lambda p: p and p[2:] == (width, height))(x_windows.client_place(window)), 30)


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s'); "
         "INSERT INTO playlists (title, type) VALUES ('Mix', 0);" % json.dumps(rules, separators=(",", ":")))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
w.start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})

mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, logged = w.open_window(mark)
    tree = Tree()
    main_node = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    band = w.place(logged["header"]) if "header" in logged else None
    print("window", "mapped" if main_node and band else "missing")
    if not main_node or not band:
        sys.exit(1)
    band = (band[1], band[1] + band[3])
    w.wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark)
    print("sized 1280x800", "yes" if resize(window, 1280, 800) else "no")
    header = until(lambda: (lambda found: found if all(b in found for b in BUTTONS.values()) else None)(
        header_controls(tree, main_node, band)), 30) or {}
    print("header buttons", " ".join(sorted(b for b in BUTTONS.values() if b in header)))
    # The search field is among the header's controls no panel may lie over.
    print("header search field", "yes" if "Search" in header else "no")
    print("playlists floats", "yes" if isinstance(toggle(window, header, "playlists", 1), tuple) else "no")
    pair("1280x800", window, header, "playlists", "metadata")
    toggle(window, header, "metadata", 0)
    pair("1280x800", window, header, "playlists", "filters")
    # A smart playlist made in the floating panel opens its editor beside the panel, the new
    # playlist's row in sight.
    toggle(window, header, "filters", 0)
    smart_playlist_made(window, header, tree, "Fresh")

    # Every panel put away at this size, the window grown: the panel opened next lies at its
    # right edge, beside the page.
    toggle(window, header, "filters", 0)
    toggle(window, header, "playlists", 0)
    print("sized 1600x1000", "yes" if resize(window, 1600, 1000) else "no")
    # Once the header's controls stand where the grown window has them: its right-hand ones
    # moved with its right edge.
    before = header["Metadata"][0]
    header = until(lambda: (lambda found: found if found.get("Metadata", (before,))[0] != before else None)(
        header_controls(tree, main_node, band)), 30) or header
    grown = toggle(window, header, "playlists", 1)
    main = x_windows.client_place(window)
    if isinstance(grown, tuple):
        edge = grown[0] + grown[2] - (main[0] + main[2])
        print("grown playlists right edge", "at the window's" if edge == 0 else "%d from the window's" % edge,
              "main", main, "panel", grown)
    else:
        print("grown playlists", grown)
    pair("1600x1000", window, header, "playlists", "metadata")
    toggle(window, header, "metadata", 0)
    pair("1600x1000", window, header, "playlists", "sort")
    toggle(window, header, "sort", 0)
    pair("1600x1000", window, header, "playlists", "filters")

    # The smart playlist left for the history, a page the filters editor has nothing to edit
    # on (no rules, no filter columns): it steps aside, the playlists panel stays at the right
    # edge; Back, and it is beside that again.
    if "historyButton" in logged and "backButton" in logged:
        left = len(w.log_text())
        w.click(window, w.centre(logged["historyButton"]))
        print("left for", w.wait_logged(r"Page shown: (\w+)", left, 30))
        print("filters over it", "gone" if until(lambda: frame("Filters") is None and "gone", 15) else "still shown")
        playlists = frame("Playlists")
        print("playlists over it", "at the right edge" if playlists and playlists[0] + playlists[2] == main[0] + main[2]
              else playlists)
        back = len(w.log_text())
        w.click(window, w.centre(logged["backButton"]))
        print("back on", w.wait_logged(r"Page shown: (\w+)", back, 30))
        again = until(lambda: frame("Filters"), 15)
        print("filters back", "beside the playlists panel" if again and playlists and not overlap(again, frame("Playlists"))
              else again)
    else:
        print("no history or back button")
finally:
    w.stop(run)
