# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the filters editor goes away with the smart
playlist it edits, every way the playlist is left, every way it was come to, and every time.
The library holds two smart playlists ("Picked", "Chosen"), a manual one ("Mix") and a playlist
folder ("Box") holding another; Picked is pinned to the sidebar. The window is given SIZE, the
playlists panel and the filters editor are opened at PLACEMENT from the header (both floating,
or the panel docked left and the editor right), and the run starts on Picked. For each way of
coming to a smart playlist (ARRIVAL: "panel", Picked's row in the playlists panel; "sidebar",
its pinned row in the sidebar; "new", a new one made and named from File > New Smart Playlist)
each way of leaving (the sidebar's Albums, the panel's Mix row, its Box folder row, the other
smart playlist's row and from there Mix) is taken twice, each time after coming back: once
left, no Filters window is mapped on the X server, no Filters panel shows on the accessibility
tree, and the header's Filter toggle is off, as a reader finds it; back on a smart playlist
(the one left or the other) the editor shows by itself with the toggle on.

Usage: filters_leave_smart_session.py PROGRAM LOG LIBRARY SHOTS SIZE PLACEMENT ARRIVAL...
SIZE is WIDTHxHEIGHT in the screen's pixels, or "leastxHEIGHT" for the least width the window
asks the X server for; PLACEMENT "floating" or "docked". Prints "name value" lines for the test
to check: "ARRIVAL WAY ROUND left: editor E, toggle T" for each arrival, way and round. Nothing
here waits on the clock but for an event the program logs or a state the X server or the tree
holds, with a bound."""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CHECKED, CONTROLS, ITEMS, Tree, focused_text_field, inside  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, size_text, placement = sys.argv[1:7]
ARRIVALS = sys.argv[7:] or ["panel"]
w.setup(program, log_path, library, shots)
# The tree's places are in the program's points, the X server's in pixels.
SCALE = int(os.environ.get("QT_SCALE_FACTOR", "1"))
w.set_scale(SCALE)
DOCKED = placement == "docked"
PRUNE = ("tree", "list", "table", "menu bar")
PRESSED = 20


def filters_window():
    """The X server's frame of a mapped window titled Filters, or None."""
    found = next(iter(x_windows.shown_windows("^Filters$")), None)
    return x_windows.client_place(found) if found else None


def main_entries(tree, main):
    """What a reader finds shown in the main window now (a walk the checks below share)."""
    return tree.walk(main, prune=PRUNE, lazy=True, shown_only=True)


def shown_panel(tree, main, name, entries=None):
    """The panel `name` (a side panel's frame, named by its title) as a reader finds it shown:
    in its own window when floating, in the main window when docked (among `entries`, the
    main window's walked, when given); None when not shown."""
    if not DOCKED:
        node = next((n for n, title in tree.windows() if title == name and n.visible()), None)
        return tree.walk(node, depth=0)[0] if node else None
    return next((e for e in (entries if entries is not None else main_entries(tree, main))
                 if e.role not in ITEMS and e.role not in CONTROLS and e.role not in ("table", "label")
                 and e.name == name
                 and e.shown() and e.node.visible()), None)


# The docked playlists panel as the last walk of the whole window found it, for the steps that
# look for a row in it or beside it: asked again of the panel itself (three calls) while it still
# shows under that name, instead of a walk of the whole window at every look of every step.
docked_playlists = []


def playlists_panel(tree, main):
    """The playlists panel shown, to find rows in (or beside, docked): shown_panel's, the docked
    one kept while it still shows as the same panel."""
    if not DOCKED:
        return shown_panel(tree, main, "Playlists")
    if docked_playlists:
        kept = tree.walk(docked_playlists[0], depth=0)[0]
        if kept.name == "Playlists" and kept.shown() and kept.node.visible():
            return kept
        docked_playlists.clear()
    panel = shown_panel(tree, main, "Playlists")
    if panel:
        docked_playlists.append(panel.node)
    return panel


def outline_of(entry):
    """The list or tree `entry` (a row) lies in, or None."""
    outline = entry.parent
    while outline is not None and outline.role not in ("tree", "tree table", "list", "table"):
        outline = outline.parent
    return outline


def header_part(tree, main):
    """The innermost object holding the header's Playlists and Filter buttons, as a walk of the
    whole window finds them; None when either is not found."""
    entries = main_entries(tree, main)
    buttons = [header_button(tree, main, name, entries) for name in ("Playlists", "Filter")]
    if not all(buttons):
        return None
    above = set()
    at = buttons[0]
    while at is not None:
        above.add(id(at))
        at = at.parent
    at = buttons[1]
    while at is not None and id(at) not in above:
        at = at.parent
    return at.node if at is not None else None


def editor_shown(tree, main, entries=None):
    return filters_window() is not None or shown_panel(tree, main, "Filters", entries) is not None


def header_button(tree, main, name, entries=None):
    return next((e for e in (entries if entries is not None else main_entries(tree, main))
                 if e.role in CONTROLS and e.name == name and e.shown()), None)


def filter_toggle(tree, main, entries=None):
    """Whether the header's Filter toggle reads on, as a reader finds it; None when not found."""
    button = header_button(tree, main, "Filter", entries)
    if not button:
        return None
    words = button.node.call("Accessible.GetState")
    return bool(words) and bool(int(words[0]) & ((1 << CHECKED) | (1 << PRESSED)))


def click_entry(entry):
    x, y, width, height = entry.extents
    w.click(None, ((x + width // 2) * SCALE, (y + height // 2) * SCALE))


def panel_row(tree, main, title):
    """The playlists panel's row `title` as a reader finds it in the panel, once it lies in the
    part of the panel's list that shows: in a low window the panel shortened beside another
    shows a few rows of its list, which a user scrolls by the wheel to the row."""
    panel = playlists_panel(tree, main)
    if not panel:
        return None
    row = next((e for e in tree.walk(panel.node, lazy=True, shown_only=True)
                if e.role in ITEMS and e.name == title and e.shown()), None)
    outline = outline_of(row) if row else None
    if not row or not outline or not outline.shown() or inside(row.extents, outline.extents):
        return row
    x, y, width, height = outline.extents
    w.xdotool("mousemove", str((x + width // 2) * SCALE), str((y + height // 2) * SCALE))
    w.xdotool("click", "5" if row.extents[1] > y else "4")
    return None


# For each title the sidebar's rows were looked for by, the lists and trees that held them at the
# walk of the whole window that found them, and how many there were: the looks after walk those
# alone (the whole window's walk read every cell of the page's table too).
sidebar_outlines = {}


def sidebar_rows(tree, main, title):
    """The main window's rows named `title` left of every docked panel: the sidebar's, top first.
    Looked for in the outlines that held them the last time; the whole window is walked again
    when those show fewer."""
    panel = playlists_panel(tree, main) if DOCKED else None
    edge = panel.extents[0] if panel and panel.shown() else 1 << 30

    def rows(entries):
        return sorted((e for e in entries if e.role in ITEMS and e.name == title and e.shown() and e.extents[0] < edge),
                      key=lambda e: e.extents[1])
    kept = sidebar_outlines.get(title)
    if kept:
        outlines, count = kept
        found = rows([e for outline in outlines for e in tree.walk(outline, lazy=True, shown_only=True)])
        if len(found) >= count:
            return found
    found = rows(tree.walk(main, lazy=True, shown_only=True))
    outlines = list({(o.node.bus, o.node.path): o.node for o in map(outline_of, found) if o is not None}.values())
    if found and len(outlines) and all(outline_of(e) is not None for e in found):
        sidebar_outlines[title] = (outlines, len(found))
    return found


def sidebar_albums(tree, main):
    """The sidebar's Albums row under Local Library: the lower of the two rows of that name."""
    rows = sidebar_rows(tree, main, "Albums")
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
    are when the bound is over. Both are read afresh at each look; the looks grow further apart
    the longer the wait."""
    last = [None]

    def settled():
        # Docked, the editor is looked for in the main window's walk; the Filter toggle, either
        # way, in the header's part that holds it while it still does (the toggle's name was
        # looked for among every control of the window at each look).
        entries = main_entries(tree, main) if DOCKED else None
        toggles = None
        if header[0] is not None:
            toggles = tree.walk(header[0], prune=PRUNE, lazy=True, shown_only=True)
            if header_button(tree, main, "Filter", toggles) is None or not header[0].visible():
                toggles = None
        if toggles is None:
            entries = entries if entries is not None else main_entries(tree, main)
            toggles = entries
        shown = editor_shown(tree, main, entries)
        on = filter_toggle(tree, main, toggles)
        last[0] = ("shown" if shown else "gone", "on" if on else "off")
        return last[0] if shown == wanted_shown and on == wanted_shown else None
    return until(settled, 15, longest=0.2) or last[0]


def least_size(window):
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                           check=False).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
    return int(found.group(1)) if found else None


made = [0]
# The header_part() editor_state reads the Filter toggle in, once found.
header = [None]


def new_smart_playlist(window, tree):
    """A smart playlist made from File > New Smart Playlist and named by typing; whether its
    page showed."""
    made[0] += 1
    title = "Fresh %d" % made[0]
    mark = len(w.log_text())
    w.xdotool("windowfocus", "--sync", str(window))
    if w.menu_bar_item("File", "New Smart Playlist") != "chosen":
        return False
    field = until(lambda: focused_text_field(tree), 30)
    if not field:
        print("new smart playlist: no name field has the keyboard")
        return False
    w.send_keys(None, "--clearmodifiers", "ctrl+a")
    w.xdotool("type", "--delay", "20", title)
    w.send_keys(None, "Return")
    return w.wait_logged(r"Playlists rows:[^\n]* (%s) \d" % re.escape(title), mark, 30) is not None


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
picked_item = {"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
               "otherStringId": "", "option": False, "isChildOfPrevnavItem": False}
w.start_on(picked_item)
# Picked pinned to the sidebar, as its row's shortcut button pins it.
pinned = [{"displayName": "Picked", "type": "myMusic", "expanded": False, "specialType": "playlistShortcut",
           "icon": "none", "accessoryButton": "none", "navItem": picked_item}]
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListShortcuts', '%s')"
         % json.dumps(pinned).replace("'", "''"))
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('PlaylistsPanelDockedState', '%d'); "
         "INSERT OR REPLACE INTO preferences (name, value) VALUES ('FiltersEditorPanelDockedState', '%d')"
         % ((2, 3) if DOCKED else (1, 1)))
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
    wanted = size_text.split("x")
    width = least_size(window) if wanted[0] == "least" else int(wanted[0])
    size = (width or 0, int(wanted[1]))
    w.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
    print("sized", size_text, "yes" if until(lambda: (lambda p: p and p[2:] == size)(
        x_windows.client_place(window)), 30) else "no %s" % (x_windows.client_place(window),))
    for name, panel in (("Playlists", "playlists"), ("Filter", "filters")):
        button = until(lambda: header_button(tree, main, name), 20)
        pressed = len(w.log_text())
        if button:
            click_entry(button)
        print(name, "placed" if w.wait_logged(r"Side panel %s at (%s):" % (panel, "[23]" if DOCKED else "1"),
                                              pressed, 30) else "not placed")
    header[0] = header_part(tree, main)
    print("on Picked", "editor %s, toggle %s" % editor_state(tree, main, True))

    arrivals = {
        "panel": lambda: go(lambda: panel_row(tree, main, "Picked"), r"Page shown: (playlistDetails)"),
        "sidebar": lambda: go(lambda: next(iter(sidebar_rows(tree, main, "Picked")), None),
                              r"Page shown: (playlistDetails)"),
        "new": lambda: new_smart_playlist(window, tree),
    }
    ways = [
        ("sidebar", [(lambda: sidebar_albums(tree, main), r"Page shown: (albumsList)", False)]),
        ("panel row", [(lambda: panel_row(tree, main, "Mix"), r"Page shown: (playlistDetails)", False)]),
        ("folder", [(lambda: panel_row(tree, main, "Box"), r"Page shown: (\w+)", False)]),
        ("other smart", [(lambda: panel_row(tree, main, "Chosen"), r"Page shown: (playlistDetails)", True),
                         (lambda: panel_row(tree, main, "Mix"), r"Page shown: (playlistDetails)", False)]),
    ]
    on_smart = True
    for arrival in ARRIVALS:
        for way, steps in ways:
            for round_ in (1, 2):
                label = "%s %s %d" % (arrival, way, round_)
                # Back on a smart playlist.
                if (not on_smart or arrival == "new") and not arrivals[arrival]():
                    print(label, "smart playlist not reached")
                    w.shot("filters-leave-%s-%s-%s-%s-%d-arrival.png"
                           % (size_text, placement, arrival, way.replace(" ", "-"), round_))
                    continue
                on_smart = False
                # Back on a smart playlist, the editor put away comes back by itself.
                state = editor_state(tree, main, True)
                print(label, "on the smart playlist: editor %s, toggle %s" % state)
                for at, (row_of, pattern, smart) in enumerate(steps):
                    if not go(row_of, pattern):
                        print(label, "step", at + 1, "not reached", "row", getattr(row_of(), "extents", None),
                              "filters", filters_window())
                        w.shot("filters-leave-%s-%s-%s-%s-%d-step-%d.png"
                               % (size_text, placement, arrival, way.replace(" ", "-"), round_, at + 1))
                        break
                    state = editor_state(tree, main, smart)
                    if smart:
                        print(label, "on the other smart playlist: editor %s, toggle %s" % state)
                else:
                    print(label, "left: editor %s, toggle %s" % state)
                    if state != ("gone", "off"):
                        w.shot("filters-leave-%s-%s-%s-%s-%d.png"
                               % (size_text, placement, arrival, way.replace(" ", "-"), round_))
finally:
    w.stop(run)
