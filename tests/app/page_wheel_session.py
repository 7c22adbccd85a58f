# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a library of two albums
of one artist, their track table's columns more than the window's width holds. A first run
without window opens the library and the columns' widths are stored; the next starts on the
albums page, adds the folder through the remote and clicks the first tile. On the album page,
read through the accessibility tree as a screen reader reads it, the wheel turns over the track
table and over the grid of the artist's other album below it, as a mouse's wheel does
(xdotool's buttons 4 and 5 up and down, 7 across).

Usage: page_wheel_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from accessible_tree import Tree  # noqa: E402

program, log_path, music, library, shots = sys.argv[1:6]
s.setup(program, log_path, library, shots)
# Every column the album's list offers shown, more than the table's width holds at their
# least widths: the table is wider than its section.
COLUMNS = [{"id": name, "visible": True, "width": 300.0} for name in (
    "Title", "Grouping", "Album", "Composer", "Genre", "Artist", "AlbumArtist", "Soloist", "Conductor", "Ensemble",
    "Instrument", "Period", "Style", "Rating", "Duration", "TrackNumber", "DiscNumber", "Comments", "ReleaseDate",
    "Year", "AddedDate", "LastModifiedDate", "BitRate", "SampleRate", "BitDepth", "AudioChannels", "BPM", "PlayCount",
    "LastPlayedDate", "SkipCount", "LastSkippedDate", "FileType", "AudioFileLocation")]


def store_columns():
    s.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('TrackListColumnsLocalAlbumsTracks', '%s')"
             % json.dumps(COLUMNS))


def page_parts(tree):
    """(table, its first cell, the grid) of the page, each with its extents on the screen; None
    where missing."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if main is None:
        return None, None, None
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
    grid = next((e for e in objects if e.role == "list" and e.name == "Vignettes" and e.shown()), None)
    # The column headers come first among the table's children, then its rows' cells.
    cell = next((c for c in table.node.children() if c.role() == "cell"), None) if table else None
    return (table.extents if table else None, cell.extents() if cell else None, grid.extents if grid else None)


def places(tree):
    """{part: (x, y)} of the table, its first cell and the grid: all three, or None."""
    found = dict(zip(("table", "cell", "grid"), page_parts(tree)))
    return {name: (e[0], e[1]) for name, e in found.items()} if all(found.values()) else None


def wheel(point, button, turns):
    s.xdotool("mousemove", str(point[0]), str(point[1]))
    s.xdotool("click", "--repeat", str(turns), button)


def after_wheel(before, changed):
    """The places once `changed(places)` holds, or as they are after the bound."""
    return s.until(lambda: (lambda p: p if p and changed(p) else None)(places(tree)), 30) or places(tree) or before


def moved(before, after, part, axis):
    return after[part][axis] - before[part][axis]


run, window, client, opening = s.open_first_album(music, "wheel-1", "Wheel", prepare=store_columns, reader=True)
try:
    print("table", s.wait_logged(r"Table shown: (\d+ rows)", opening))
    tree = Tree()
    print("tree", "connected" if tree.connect() else "missing")
    # A narrow window: the columns at their least widths reach past the table's section.
    s.xdotool("windowsize", "--sync", window, "960", "800")
    narrow = s.until(lambda: (lambda t: t if t and t[2] < 800 else None)(page_parts(tree)[0]), 30)
    print("narrow table", "yes" if narrow else "no")
    start = s.until(lambda: places(tree), 30)
    print("parts", "found" if start else "missing")
    if not start or not narrow:
        raise SystemExit(1)
    s.shot("album-page-before-wheel.png")
    # Over the table's third row, well inside the window.
    table = page_parts(tree)[0]
    over_table = (table[0] + 200, table[1] + 35 + 41 * 2 + 20)

    # Down: the page scrolls, the table with its rows goes up with it, the columns stay.
    wheel(over_table, "5", 3)
    down = after_wheel(start, lambda p: p["table"][1] < start["table"][1])
    print("down table", moved(start, down, "table", 1))
    print("down rows with the table", moved(start, down, "cell", 1) == moved(start, down, "table", 1))
    print("down grid with the table", moved(start, down, "grid", 1) == moved(start, down, "table", 1))
    print("down columns across", moved(start, down, "cell", 0))

    # Across, over the same place on the screen: the columns move left, the page stays.
    wheel(over_table, "7", 3)
    across = after_wheel(down, lambda p: p["cell"][0] < down["cell"][0])
    print("across columns", moved(down, across, "cell", 0))
    print("across rows down", moved(down, across, "cell", 1))
    print("across page", moved(down, across, "table", 1))
    s.shot("album-page-after-wheel-across.png")

    # Up over the grid of the other album: the page scrolls back, the grid with it.
    grid = page_parts(tree)[2]
    wheel((grid[0] + 40, grid[1] + 40), "4", 2)
    up = after_wheel(across, lambda p: p["table"][1] > across["table"][1])
    print("up table", moved(across, up, "table", 1))
    print("up grid with the table", moved(across, up, "grid", 1) == moved(across, up, "table", 1))
finally:
    s.stop(run)
