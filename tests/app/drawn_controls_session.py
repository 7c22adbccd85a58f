# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the filters editor's drawn buttons and the floating
panels' frames, driven the way a user does with xdotool and read where they land: the names and
states a reader hears over the accessibility bus, the pixels each button shows in its states,
and the panel window's frame against the main window's. A first run without window makes the
library, into which sqlite3 writes a smart playlist "Picked" (its rules combined with All) and a
plain playlist "Plain". The next run starts on Picked's page, opens the filters editor from the
header (it floats), shrinks the main window to 1260x720 (as small as the page and the floating
editor fit side by side) while the editor is open, chooses Any, holds None down, docks the
editor right and floats it again. A last run starts on Plain's page, where the editor comes
back floating with its rules zone off. Screens go to SHOTS.

Usage: drawn_controls_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it answers, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
# AT-SPI state bits.
CHECKED, ENABLED, SENSITIVE = 4, 8, 24
NAMES = ("Dock Left", "Dock Right", "Close", "All", "Any", "None")


def geometry(window):
    """(x, y, width, height) of an X window on the screen."""
    found = dict(re.findall(r"(\w+)=(\d+)", w.xdotool("getwindowgeometry", "--shell", window)))
    return tuple(int(found.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def panel_window():
    return until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 30)


def report_frames(what, window, panel):
    """Whether the panel window lies inside the main window; both frames printed."""
    main, floating = geometry(window), geometry(panel)
    print(what, "inside" if inside(floating, main) else "past the window", "main", main, "panel", floating)


def reader(tree, docked=False):
    """{name: (role, states, extents on the screen)} of the buttons of the filters editor's
    window, or of the main window's while it is `docked` there, as a reader hears them. A docked
    editor has no window of its own to wait for."""
    heard = {}
    for title in ("Corvelane Forge",) if docked else ("Filters", "Corvelane Forge"):
        node = until(lambda: next((n for n, name in tree.windows() if name == title), None), 5)
        # Lazy: the extents are asked of the buttons named alone.
        for entry in tree.walk(node, prune=("table cell", "list item", "table", "tree"), lazy=True) if node else []:
            if entry.name in NAMES and entry.shown() and entry.name not in heard:
                words = entry.node.call("Accessible.GetState") or [0, 0]
                bits = int(words[0]) | (int(words[1]) << 32)
                states = {bit for bit in (CHECKED, ENABLED, SENSITIVE) if bits & (1 << bit)}
                heard[entry.name] = (entry.role, states, entry.extents)
    return heard


def is_on(heard, name):
    return CHECKED in heard.get(name, (None, set(), None))[1]


def print_reader(heard, names, checked=True):
    for name in names:
        role, states, _ = heard.get(name, ("missing", set(), None))
        print("reader", name, role, *(["on" if CHECKED in states else "off"] if checked else []),
              "enabled" if ENABLED in states and SENSITIVE in states else "disabled")


def screen_part(heard, name):
    """The button's place on the screen as "WxH+X+Y", for reading the root window's pixels."""
    extents = heard.get(name, (None, None, None))[2]
    return "%dx%d+%d+%d" % (extents[2], extents[3], extents[0], extents[1]) if extents else None


def press(heard, name, *actions):
    """The pointer moved to the middle of the button on the screen, then `actions` ("click", 1)."""
    extents = heard.get(name, (None, None, None))[2]
    if extents:
        w.xdotool("mousemove", str(extents[0] + extents[2] // 2), str(extents[1] + extents[3] // 2), *actions)


def read(heard, name):
    part = screen_part(heard, name)
    return w.window_pixels("root", part) if part else []


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s'); "
         "INSERT INTO playlists (title, type) VALUES ('Plain', 0);" % json.dumps(rules, separators=(",", ":")))


def start_on_playlist(title):
    playlist = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = '%s'" % title) or 0)
    w.start_on({"name": title, "viewType": "playlistDetails", "integerId": playlist, "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})


start_on_playlist("Picked")
mark = len(w.log_text())
run = w.start(reader=True)
pixels = {}
try:
    window, header = w.open_window(mark)
    tree = Tree()
    print("window", "mapped" if window and "headerFilterButton" in header and tree.connect() else "missing")
    if not window or "headerFilterButton" not in header:
        raise SystemExit(1)
    w.wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark)
    opened = len(w.log_text())
    w.click(window, w.centre(header["headerFilterButton"]))
    floated = w.wait_logged(r"Side panel filters at (1):", opened)
    panel = panel_window()
    print("filters panel", "floating" if panel and floated else "missing")
    if not panel or not floated:
        raise SystemExit(1)
    # What a reader hears first; its answers come after the panel's deferred placement ran.
    print_reader(reader(tree), NAMES)
    report_frames("opened", window, panel)
    # Made smaller while the editor floats over it: the editor stays inside.
    w.xdotool("windowsize", "--sync", window, "1260", "720")
    until(lambda: geometry(window)[2:] == (1260, 720), 30)
    reader(tree)
    report_frames("after shrinking", window, panel)
    w.shot("drawn-filters-editor.png")

    # Any chosen: its look turns on, All's off; what a reader hears follows.
    heard = reader(tree)
    pixels["All on"], pixels["Any off"], pixels["None off"] = (read(heard, n) for n in ("All", "Any", "None"))
    press(heard, "Any", "click", "1")
    print("any chosen", "yes" if until(lambda: is_on(reader(tree), "Any"), 30) else "no")
    heard = reader(tree)
    print_reader(heard, ("All", "Any"))
    pixels["All off"], pixels["Any on"] = read(heard, "All"), read(heard, "Any")
    # None held down: its pressed look, then released it is chosen.
    press(heard, "None", "mousedown", "1")
    reader(tree)
    pixels["None pressed"] = read(heard, "None")
    w.xdotool("mouseup", "1")
    until(lambda: is_on(reader(tree), "None"), 30)
    print_reader(reader(tree), ("None",))
    w.xdotool("mousemove", "0", "0")

    # A filter column added, its values popup opened: the glass before its search field.
    places = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", w.logged_after(mark, r"Filters editor places:[^\n]*") or ""))
    if "filtersAdd" in places:
        added = len(w.log_text())
        w.click(panel, w.centre(places["filtersAdd"]))
        line = w.wait_logged(r"Filters editor places:([^\n]* filterValues0 [^\n]*)", added, 30)
        column = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", line or "")).get("filterValues0")
        print("filter column", "added" if column else "missing")
        if column:
            opened = len(w.log_text())
            w.click(panel, w.centre(column))
            found = w.wait_logged(r"Artwork rendering: drawFilterValues (\d+x\d+) ", opened, 30)
            print("values glass", found or "none")
            w.shot("drawn-filter-values.png")
            w.xdotool("key", "Escape")

    # Docked right by its own button: that button shows the pop-out figure and is on.
    pixels["Dock Right floating"] = read(heard, "Dock Right")
    moved = len(w.log_text())
    press(heard, "Dock Right", "click", "1")
    print("docked", "right" if w.wait_logged(r"Side panel filters at (3):", moved, 30) else "no")
    heard = reader(tree, docked=True)
    print_reader(heard, ("Dock Right",))
    pixels["Dock Right docked"] = read(heard, "Dock Right")
    w.shot("drawn-filters-editor-docked.png")
    moved = len(w.log_text())
    press(heard, "Dock Right", "click", "1")
    print("floated again", "yes" if w.wait_logged(r"Side panel filters at 1:", moved, 30) else "no")
    panel = panel_window()
    if panel:
        reader(tree)
        report_frames("floated at the smaller size", window, panel)
finally:
    w.stop(run)


def differs(a, b):
    """Whether two readings of one button differ in more than a few pixels."""
    a, b = pixels.get(a), pixels.get(b)
    if not a or not b or len(a) != len(b):
        return "unread"
    changed = sum(1 for p, q in zip(a, b) if max(abs(p[i] - q[i]) for i in range(3)) > 24)
    return "yes" if changed >= 4 else "no"




def rendered(mark, drawing, flags=""):
    """Whether the program rendered `drawing` (with `flags`, as "pressed 1") since `mark`: the
    artwork the buttons put on the screen, each new look logged once."""
    return "yes" if re.search(r"Artwork rendering: %s \d+x\d+ [^\n]*%s" % (drawing, flags), w.log_text()[mark:]) else "no"


for drawing in ("drawFiltersRulesAnd", "drawFiltersRulesOr", "drawFiltersRulesNot", "drawPopupDockLeft",
                "drawPopupDockRight", "drawPopupDockPopup", "drawPlaylistsClose"):
    print("rendered", drawing, rendered(mark, drawing))
print("rendered none pressed", rendered(mark, "drawFiltersRulesNot", "pressed 1"))
print("rendered any active", rendered(mark, "drawFiltersRulesOr", "active 1"))
print("all on differs from off", differs("All on", "All off"))
print("any off differs from on", differs("Any off", "Any on"))
print("none pressed differs from off", differs("None off", "None pressed"))
print("dock right docked differs", differs("Dock Right floating", "Dock Right docked"))

# Plain's page: the editor comes back floating, its rules zone off.
start_on_playlist("Plain")
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    tree = Tree()
    restored = w.wait_logged(r"Side panel filters at (1):", mark)
    panel = panel_window()
    connected = tree.connect()
    print("restored", "floating" if window and panel and restored and connected else "missing")
    if window and panel and restored and connected:
        w.wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark)
        heard = reader(tree)
        print_reader(heard, ("All", "Any", "None"), checked=False)
        report_frames("restored", window, panel)
        pixels["None disabled"] = read(heard, "None")
        w.shot("drawn-filters-editor-disabled.png")
finally:
    w.stop(run)
print("none disabled differs from off", differs("None off", "None disabled"))
print("rendered none disabled", rendered(mark, "drawFiltersRulesNot", "enabled 0"))
