# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a library of two albums
of one artist, their track table's columns more than the window's width holds. A first run
without window opens the library and the columns' widths are stored. On the PAGE "album", the
next run starts on the albums page, adds the folder through the remote and clicks the first
tile; on the PAGE "playlist", sqlite3 writes a playlist of every track and the next run starts
on its page. Read through the accessibility tree as a screen reader reads it, the wheel turns
over the track table, and on the album page over the grid of the artist's other album below
it, as a mouse's wheel does (xdotool's buttons 4 and 5 up and down, 7 across).

Usage: page_wheel_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS PAGE
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from accessible_tree import Tree  # noqa: E402

program, log_path, music, library, shots, page = sys.argv[1:7]
s.setup(program, log_path, library, shots)
# Every column the lists offer shown, more than the table's width holds at their least widths:
# the table is wider than its section.
COLUMNS = [{"id": name, "visible": True, "width": 300.0} for name in (
    "Title", "Grouping", "Album", "Composer", "Genre", "Artist", "AlbumArtist", "Soloist", "Conductor", "Ensemble",
    "Instrument", "Period", "Style", "Rating", "Duration", "TrackNumber", "DiscNumber", "Comments", "ReleaseDate",
    "Year", "AddedDate", "LastModifiedDate", "BitRate", "SampleRate", "BitDepth", "AudioChannels", "BPM", "PlayCount",
    "LastPlayedDate", "SkipCount", "LastSkippedDate", "FileType", "AudioFileLocation")]
# What the page shows: the album's page the artist's other album below its tracks.
PARTS = ("table", "cell", "grid") if page == "album" else ("table", "cell")


def store_columns(key):
    s.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('%s', '%s')" % (key, json.dumps(COLUMNS)))


def page_parts(tree):
    """{part: extents on the screen} of the table, its first cell and the grid; None where
    missing."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if main is None:
        return {}
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
    grid = next((e for e in objects if e.role == "list" and e.name == "Vignettes" and e.shown()), None)
    # The column headers come first among the table's children, then its rows' cells.
    cell = next((c for c in table.node.children() if c.role() == "cell"), None) if table else None
    return {"table": table.extents if table else None, "cell": cell.extents() if cell else None,
            "grid": grid.extents if grid else None}


def places(tree):
    """{part: (x, y)} of the page's parts: all of them, or None."""
    found = page_parts(tree)
    return {name: found[name][:2] for name in PARTS} if all(found.get(name) for name in PARTS) else None


def wheel(tree, point, button, turns, before, changed):
    """The wheel turned `turns` notches at `point` on the screen, as a mouse's wheel does, each
    notch once the places show the last one's motion (`changed(places, places before it)`):
    notches sent together reach the program one after another, and a look between two of them
    read a page still on its way, whose late notches then moved it under the next look. The
    places after the last notch, or as they are after a notch that moved nothing within the
    bound."""
    s.xdotool("mousemove", str(point[0]), str(point[1]))
    for _ in range(turns):
        s.xdotool("click", button)
        after = s.until(lambda: (lambda p: p if p and changed(p, before) else None)(places(tree)), 30)
        if not after:
            return places(tree) or before
        before = after
    return before


def moved(before, after, part, axis):
    return after[part][axis] - before[part][axis]


def open_playlist_page():
    """The playlist of every track written by sqlite3 and its page opened at the start: the run,
    the window and the log's length at the start."""
    s.first_run()
    store_columns("TrackListColumnsLocalTrackList")
    s.sqlite("INSERT INTO playlists (title, type) VALUES ('Long', 0); "
             "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT "
             "(SELECT playlist_id FROM playlists WHERE title = 'Long'), row_number() OVER (ORDER BY title) - 1, "
             "track_id FROM tracks")
    playlist = int(s.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Long'") or 0)
    s.start_on({"name": "Long", "viewType": "playlistDetails", "integerId": playlist, "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    mark = len(s.log_text())
    run = s.start(reader=True)
    window, _ = s.open_window(mark)
    print("playlist page", s.wait_logged(r"Page shown: (playlistDetails)", mark))
    return run, window, mark


if page == "album":
    run, window, _, opening = s.open_first_album(
        music, "wheel-1", "Wheel", prepare=lambda: store_columns("TrackListColumnsLocalAlbumsTracks"), reader=True)
else:
    run, window, opening = open_playlist_page()
try:
    print("table", s.wait_logged(r"Table shown: (\d+ rows)", opening))
    tree = Tree()
    print("tree", "connected" if tree.connect() else "missing")
    if not window:
        raise SystemExit(1)
    # A narrow window: the columns at their least widths reach past the table's section.
    s.xdotool("windowsize", "--sync", window, "960", "800")
    narrow = s.until(lambda: (lambda t: t if t and t[2] < 800 else None)(page_parts(tree).get("table")), 30)
    print("narrow table", "yes" if narrow else "no")
    start = s.until(lambda: places(tree), 30)
    print("parts", "found" if start else "missing")
    if not start or not narrow:
        raise SystemExit(1)
    s.shot("%s-page-before-wheel.png" % page)
    # Over the table's third row, well inside the window.
    table = page_parts(tree)["table"]
    over_table = (table[0] + 200, table[1] + 35 + 41 * 2 + 20)

    # Down: the page scrolls, the table with its rows goes up with it, the columns stay.
    down = wheel(tree, over_table, "5", 3, start, lambda p, last: p["table"][1] < last["table"][1])
    print("down table", moved(start, down, "table", 1))
    # How far the rows and the grid moved on the page's own motion: 0 when the page moved them.
    print("down rows in the table", moved(start, down, "cell", 1) - moved(start, down, "table", 1))
    if "grid" in PARTS:
        print("down grid beside the table", moved(start, down, "grid", 1) - moved(start, down, "table", 1))
    print("down columns across", moved(start, down, "cell", 0))

    # Across, over the same place on the screen: the columns move left, the page stays.
    across = wheel(tree, over_table, "7", 3, down, lambda p, last: p["cell"][0] < last["cell"][0])
    print("across columns", moved(down, across, "cell", 0))
    print("across rows down", moved(down, across, "cell", 1))
    print("across page", moved(down, across, "table", 1))
    s.shot("%s-page-after-wheel-across.png" % page)

    # Up over the grid of the other album: the page scrolls back, the grid with it.
    if "grid" in PARTS:
        grid = page_parts(tree)["grid"]
        up = wheel(tree, (grid[0] + 40, grid[1] + 40), "4", 2, across, lambda p, last: p["table"][1] > last["table"][1])
        print("up table", moved(across, up, "table", 1))
        print("up grid beside the table", moved(across, up, "grid", 1) - moved(across, up, "table", 1))
finally:
    s.stop(run)
