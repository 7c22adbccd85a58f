# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a track dragged from the program's track table onto
a playlist's row in the playlists panel, the way a user does with xdotool. The library (three
tracks, the tracks table as the start page, and a playlist "Mix") is made before. The run opens
the panel from the header's playlists button and docks it in the window; the table's second row
is pressed and moved in steps onto Mix's row (as the docked panel logs it), to and fro there
until the table says its drag started and Mix's row shows the drop mark, and released: the
playlist takes the track, as sqlite3 reads once the program has quit. A screen is written to SHOTS for a person to look at.

Usage: track_drag_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import (centre, click, drag_onto_playlist, log_text, logged_after, open_playlists_panel_docked,  # noqa: E402
                           setup, shot, start, stop, wait_logged)

program, log_path, library, shots = sys.argv[1:5]
setup(program, log_path, library, shots)


def log_length():
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return len(f.read())


open(log_path, "w").close()
run = start()
try:
    header_line = wait_logged(r"Main window header:([^\n]*)")
    window = until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", header_line or ""))
    print("window", "mapped" if window and "headerPlaylistButton" in header else "missing")
    if not window or "headerPlaylistButton" not in header:
        sys.exit(1)
    # With debug logs on, a popup says so over the content: its button leaves the window free.
    button = wait_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);")
    if button:
        click(window, centre(button))
        wait_logged(r"Popup answered in the main window")
    print("table", wait_logged(r"(Table shown: \d+ rows)"))
    opened = log_length()
    docked, target, right, _ = open_playlists_panel_docked(window, header, "Mix", opened)
    print("panel docked", "yes" if docked else "no")

    # The table's place on the screen once the docked panel made room: the second row lies
    # below the 35-point header, half way down the 41-point rows, in the title column.
    def beside_panel():
        found = logged_after(opened, r"Table geometry: (-?\d+) (-?\d+) \d+ \d+")
        return found if found and int(found[0]) >= right else None
    geometry = until(beside_panel, 30) if target else None
    print("mix row", "shown" if target else "missing")
    if target and geometry:
        start_point = (int(geometry[0]) + 150, int(geometry[1]) + 35 + 41 + 20)
        started, mark = drag_onto_playlist(window, start_point, target, r"Table drag of 1 rows started", "Mix")
        print("drag started", "yes" if started else "no")
        print("drop mark", "on Mix" if mark else "never shown")
        shot("track-drag-onto-playlist.png")
finally:
    stop(run)
print("mix holds", subprocess.run(["sqlite3", library, "SELECT group_concat(tracks.title) FROM playlists_tracks JOIN "
                                   "tracks USING (track_id) JOIN playlists USING (playlist_id) WHERE playlists.title = 'Mix'"],
                                  capture_output=True, text=True, check=False).stdout.strip())
