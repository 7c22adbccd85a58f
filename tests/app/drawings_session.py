# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the drawn icons of the window, each reached the way
a user reaches it and read where it lands: the artwork the program rendered for the screen (each
new look is logged once, with its size and flags), the header icons' pixels and, for the
buttons, what a reader hears. Into the library of one track the test made, sqlite3 writes a
folder "Work" holding a playlist "Inner" beside a plain playlist "Loose", and the tracks page's
columns with the hi-res and source columns shown. The run starts on the tracks page (the two columns' header icons), opens
the playlists panel from the header (the folder's disclosure triangle, its help button and the
help it opens), the settings page from the header (the audio tab's gear buttons), the playlists
grid from the sidebar (the folder's mark on its tile alone) and the mini
player from the transport bar (its switch between its pages). Screens go to SHOTS.

Usage: drawings_session.py PROGRAM LOG LIBRARY SHOTS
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


def rendered(mark, drawing, flags=r"enabled \d pressed \d active \d"):
    """The size and flags of a rendering of `drawing` since `mark` whose flags match `flags`, or
    "none"."""
    found = w.wait_logged(r"Artwork rendering: %s (\d+x\d+) ratio [\d.]+ dark \d (%s)" % (drawing, flags), mark, 20)
    return " ".join(found) if found else "none"


def found(tree, title, name, seconds=20):
    """The object named `name` in the window `title`, as a reader finds it, or None; the window
    is waited for up to `seconds`, or looked for once when that is 0 (to see that it has gone)."""
    window_now = lambda: next((n for n, t in tree.windows() if t == title), None)  # noqa: E731
    node = until(window_now, seconds) if seconds else window_now()
    for entry in tree.walk(node, prune=("table cell", "list item", "table", "tree", "tree item")) if node else []:
        if entry.name == name and entry.shown():
            return entry
    return None


def heard(tree, title, name):
    """The role of the object named `name` in the window `title`, as a reader hears it."""
    entry = found(tree, title, name)
    return entry.role if entry else "missing"


open(log_path, "w").close()
columns = [{"id": "Title", "visible": True, "width": 200.0}, {"id": "HiRes", "visible": True, "width": 60.0},
           {"id": "Source", "visible": True, "width": 80.0}]
w.sqlite("INSERT INTO playlists (title, type) VALUES ('Work', 2); "
         "INSERT INTO playlists (title, type) VALUES ('Loose', 0); "
         "INSERT INTO playlists (title, type, parent_id) "
         "VALUES ('Inner', 0, (SELECT playlist_id FROM playlists WHERE title = 'Work')); "
         "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks'); "
         "INSERT OR REPLACE INTO preferences (name, value) VALUES ('TrackListColumnsLocalTrackList', '%s');"
         % json.dumps(columns))

mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    tree = Tree()
    print("window", "mapped" if window and "headerPlaylistButton" in header and tree.connect() else "missing")
    if not window or "headerPlaylistButton" not in header:
        raise SystemExit(1)
    # The tracks page's header: the level bars over the hi-res column, the pin over the source.
    print("columns", "shown" if w.wait_logged(r"Table columns:[^\n]* (HiRes) \d+ \d+;[^\n]* Source ", mark) else "missing")
    print("header bars", rendered(mark, "drawHiresColHeader"))
    print("header pin", rendered(mark, "drawSourceColHeader"))
    # And on the screen: the icon's grey (0.784 in the dark theme) 5 points in from each
    # section's left edge, in the header's 35-point band at the table's top.
    table = w.wait_logged(r"Table geometry: (-?\d+) (-?\d+)", mark, 20)
    places = dict(re.findall(r" (\w+) (\d+) \d+;", w.logged_after(mark, r"Table columns:[^\n]*") or ""))
    for column in ("HiRes", "Source"):
        grey = 0
        if table and column in places:
            part = "10x35+%d+%d" % (int(table[0]) + int(places[column]) + 5, int(table[1]))
            grey = sum(1 for p in w.window_pixels("root", part) if all(abs(v - 200) < 30 for v in p))
        print("header", column, "icon on screen", "yes" if grey >= 10 else "no")
    w.shot("drawings-track-header.png")

    # The playlists panel: the folder's triangle (closed), the help button in its header.
    opened = len(w.log_text())
    w.click(window, w.centre(header["headerPlaylistButton"]))
    placed = w.wait_logged(r"Side panel playlists at (\d):([^\n]*)", opened, 30)
    print("panel", "opened" if placed else "closed")
    # The selected playlist's box draws the same triangle, open, within the same frame: the
    # tree's closed one is the rendering not active.
    print("disclosure", rendered(opened, "drawPlaylistDisclosure", r"enabled \d pressed \d active 0"))
    print("help", rendered(opened, "drawSettingsHelp"))
    print("reader help", heard(tree, "Playlists", "Help") if "Playlists" in [t for _, t in tree.windows()]
          else heard(tree, "Corvelane Forge", "Help"))
    w.shot("drawings-playlists-panel.png")
    # Its help button opens the floating help, whose drawn close button a reader hears.
    buttons = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", placed[1] if placed else ""))
    if placed and "playlistsPanelHelpButton" in buttons:
        host = window if placed[0] != "1" else until(
            lambda: next(iter(x_windows.shown_windows("^Playlists$")), None), 20)
        opened = len(w.log_text())
        w.click(host, w.centre(buttons["playlistsPanelHelpButton"]))
        print("help popup close", rendered(opened, "drawSettingsClose"))
        close = found(tree, "Help", "Close")
        print("reader help popup close", close.role if close else "missing")
        w.shot("drawings-help-popup.png")
        if close:
            x, y, width, height = close.extents
            w.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
            print("help popup closed", "yes" if until(lambda: found(tree, "Help", "Close", seconds=0) is None, 20) else "no")

    # The settings page's audio tab: each box's gear.
    opened = len(w.log_text())
    w.click(window, w.centre(header["settingsButton"]))
    print("settings", "shown" if w.wait_logged(r"Settings page controls of tab (0):", opened, 30) else "missing")
    print("gear", rendered(opened, "drawSettingsOpen"))
    w.shot("drawings-settings-gears.png")

    # The sidebar's My Playlists: the grid of the library's top playlists by title, the plain
    # "Loose" first and the folder "Work" last, after the library's own "Recently Added". The
    # folder's tile carries the folder mark over its picture's top-left corner, white in the
    # dark theme on the dark placeholder; the plain playlist's tile has none there.
    rows = dict(re.findall(r" ([\w.-]+) (\d+,\d+ \d+x\d+);", w.logged_after(mark, r"Sidebar rows:[^\n]*") or ""))
    opened = len(w.log_text())
    if "myMusic.3" in rows:
        w.click(window, w.centre(rows["myMusic.3"]))
    print("playlists grid", "shown" if w.wait_logged(r"Page shown: (playlistsBrowse)", opened, 30) else "missing")
    print("folder mark", rendered(opened, "drawPlaylistFolderIcon"))
    tiles = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);",
                            w.wait_logged(r"Grid tiles:([^\n]* tile2 [^\n]*)", opened, 30) or ""))

    def marked(tile):
        """Whether the top-left quarter of `tile`'s picture holds the mark's white."""
        if tile not in tiles:
            return False
        x, y, width, _ = w.place(tiles[tile])
        corner = "%dx%d+%d+%d" % (width // 4, width // 4, x, y)
        return sum(1 for p in w.window_pixels(window, corner) if min(p) >= 230) >= 20

    # The frame the grid logged may still be on its way to the screen: the folder's tile is
    # read until it shows, the plain one in the same frame after it.
    folder = bool(until(lambda: marked("tile2"), 20))
    print("corner plain", "marked" if marked("tile0") else "bare")
    print("corner folder", "marked" if folder else "bare")
    w.shot("drawings-playlists-grid.png")

    # The mini player from the transport bar: its switch between its pages.
    transport = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", w.logged_after(mark, r"Main window transport:[^\n]*") or ""))
    opened = len(w.log_text())
    if "showMiniPlayerButton" in transport:
        w.click(window, w.centre(transport["showMiniPlayerButton"]))
    controls = w.wait_logged(r"Mini player controls:([^\n]*)", opened, 30)
    print("mini player", "shown" if controls else "missing")
    print("switch", rendered(opened, "drawMiniPlayerButton"))
    print("reader switch", heard(tree, "Corvelane Forge Mini Player", "Technical Page") if controls else "missing")
    w.shot("drawings-mini-player.png")
finally:
    w.stop(run)
