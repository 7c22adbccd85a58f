# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: an album tile dragged from a grid onto a playlist's
row in the playlists panel, the way a user does with xdotool, on two pages whose grids read the
album's tracks on the database thread: the artist's page (onto "Mix") and, once a run on the
album's page made it a favourite with its header's button, the favourite albums page (onto
"Faves"). The library (one album "Record" of three
tracks by "Band", and both playlists) is made before. Each run opens the panel from the header's
playlists button and docks it in the window; the tile is pressed and moved in steps onto the
row (as the docked panel logs it), to and fro there until the grid says its drag started and
the row shows the drop mark, and released: the playlist takes the album's tracks, as sqlite3
reads once the program has quit. Screens are written to SHOTS for a person to look at.

Usage: grid_drag_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import (click_place, drag_onto_playlist, log_text, logged_after,  # noqa: E402
                           open_playlists_panel_docked, open_window, places, playlists_panel_left_shown, setup, shot,
                           sqlite, start, start_on, stop, wait_logged, xdotool)

program, log_path, library, shots = sys.argv[1:5]
setup(program, log_path, library, shots)
open(log_path, "w").close()

artist = sqlite("SELECT artist_id FROM artists WHERE name = 'Band'")


def page_item(view_type, integer_id, name):
    return {"name": name, "viewType": view_type, "integerId": integer_id, "stringId": "", "otherStringId": "",
            "option": False, "isChildOfPrevnavItem": False}


def drag_tile_onto(item, playlist, label):
    """One run on `item`'s page: its first tile dragged onto `playlist`'s row."""
    start_on(item)
    restored = playlists_panel_left_shown()
    mark = len(log_text())
    run = start()
    try:
        window, header = open_window(mark)
        print(label, "window", "mapped" if window and "headerPlaylistButton" in header else "missing")
        if not window or "headerPlaylistButton" not in header:
            return
        print(label, "page", until(lambda: logged_after(mark, r"Page shown: (%s)" % item["viewType"])))
        docked, target, right, placed = open_playlists_panel_docked(window, header, playlist, mark, restored)
        print(label, "panel docked", "yes" if docked else "no")
        print(label, "row", "shown" if target else "missing")
        if not target:
            return

        # The grid's places once the docked panel made room for it.
        def tile_beside_panel():
            line = logged_after(placed, r"Grid tiles:([^\n]* tile0 [^\n]*)")
            found = re.search(r" tile0 (\d+),(\d+) (\d+)x(\d+);", line or "")
            return found if found and int(found.group(1)) >= right else None
        tile = until(tile_beside_panel, 30)
        print(label, "tile", "shown" if tile else "missing")
        if not tile:
            return
        x, y, w, h = (int(v) for v in tile.groups())
        origin = dict(re.findall(r"(\w+)=(-?\d+)", xdotool("getwindowgeometry", "--shell", window)))
        start_point = (x + w // 2 + int(origin.get("X", 0)), y + h // 2 + int(origin.get("Y", 0)))
        started, mark_shown = drag_onto_playlist(window, start_point, target, r"Grid drags tile 0\n", playlist)
        print(label, "drag started", "yes" if started else "no")
        print(label, "drop mark", "on " + playlist if mark_shown else "never shown")
        print(label, "drag ended", "yes" if until(lambda: logged_after(mark, r"(Grid drag of tile 0 ended)"), 30) else "no")
        shot("grid-drag-%s.png" % label)
    finally:
        stop(run)


def held(playlist):
    return sqlite("SELECT group_concat(title) FROM (SELECT tracks.title FROM playlists_tracks JOIN tracks USING "
                  "(track_id) JOIN playlists USING (playlist_id) WHERE playlists.title = '%s' ORDER BY position)"
                  % playlist)


def make_favourite():
    """A run on the album's page: its header's button makes it a favourite."""
    album = sqlite("SELECT album_id FROM albums WHERE title = 'Record'")
    start_on(dict(page_item("albumDetails", int(album or 0), "Record"), otherStringId="library"))
    mark = len(log_text())
    run = start()
    try:
        window, _ = open_window(mark)
        print("album page", wait_logged(r"Page shown: (albumDetails)", mark))
        buttons = places(wait_logged(r"Page header:((?: \w+ -?\d+,-?\d+ \d+x\d+;)* pageFavoriteButton [^\n]*)", mark) or "")
        if window and "pageFavoriteButton" in buttons:
            favoured = len(log_text())
            click_place(window, buttons["pageFavoriteButton"])
            print("album favourite", wait_logged(r"Page header: \"[^\"\n]*\" breadcrumb \"[^\"\n]*\" favorite (on)",
                                                 favoured))
    finally:
        stop(run)


drag_tile_onto(page_item("artistDetails", int(artist or 0), "Band"), "Mix", "artist")
print("artist Mix holds", held("Mix"))
make_favourite()

drag_tile_onto(page_item("albumsFavorites", 0, "Albums"), "Faves", "favourites")
print("favourites Faves holds", held("Faves"))
