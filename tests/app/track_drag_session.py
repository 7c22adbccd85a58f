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
from remote_client import until  # noqa: E402
from window_driver import centre, click, log_text, logged_after, setup, shot, start, stop, wait_logged, xdotool  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
setup(program, log_path, library, shots)


def log_length():
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return len(f.read())


open(log_path, "w").close()
run = start()
try:
    header_line = wait_logged(r"Main window header:([^\n]*)")
    window = until(lambda: xdotool("search", "--sync", "--onlyvisible", "--name", "^Corvelane Forge$").split("\n")[0])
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
    click(window, centre(header["headerPlaylistButton"]))
    placement = wait_logged(r"Side panel playlists at (\d):", opened)
    # Floating at first, in a window of its own: docked on the left by its own button, its rows
    # take their places in the main window beside the table.
    # Where the rows are once the panel is where it stays: the floating panel's rows line can
    # be the only one for a while after the docking, until the docked panel logs its own.
    rows_mark = opened
    if placement == "1":
        panel = until(lambda: xdotool("search", "--sync", "--onlyvisible", "--name", "^Playlists$").split("\n")[0])
        line = logged_after(opened, r"Side panel playlists at 1:([^\n]*)") or ""
        dock = dict(re.findall(r" (playlistsPanelDockLeftButton) (\d+,\d+ \d+x\d+);", line))
        docking = log_length()
        if panel and dock:
            click(panel, centre(dock["playlistsPanelDockLeftButton"]))
            placement = wait_logged(r"Side panel playlists at (\d):", docking)
            placed = log_text().find("Side panel playlists at 2:", docking)
            rows_mark = placed if placed >= 0 else docking
    print("panel docked", "yes" if placement == "2" else "no (%s)" % placement)
    rows_line = until(lambda: logged_after(rows_mark, r"Playlists rows:([^\n]* Mix [^\n]*)"), 30)
    target = re.search(r" Mix (\d+,\d+ \d+x\d+);", rows_line or "")
    # The table's place on the screen once the docked panel made room: the second row lies
    # below the 35-point header, half way down the 41-point rows, in the title column.
    right = sum(int(v) for v in re.match(r"(\d+),\d+ (\d+)x", target.group(1)).groups()) if target else 0

    def beside_panel():
        found = logged_after(opened, r"Table geometry: (-?\d+) (-?\d+) \d+ \d+")
        return found if found and int(found[0]) >= right else None
    geometry = until(beside_panel, 30)
    print("mix row", "shown" if target else "missing")
    if target and geometry and placement == "2":
        sx, sy = int(geometry[0]) + 150, int(geometry[1]) + 35 + 41 + 20
        ex, ey = centre(target.group(1))
        # Window and screen share their origin: the main window lies at the screen's corner.
        origin = dict(re.findall(r"(\w+)=(-?\d+)", xdotool("getwindowgeometry", "--shell", window)))
        ex, ey = ex + int(origin.get("X", 0)), ey + int(origin.get("Y", 0))
        dragged = log_length()
        xdotool("mousemove", str(sx), str(sy))
        xdotool("mousedown", "1")
        for step in range(1, 9):
            xdotool("mousemove", str(sx + (ex - sx) * step // 8), str(sy + (ey - sy) * step // 8))

        # Moves over the target, to and fro, until the log after the press shows `pattern`.
        def to_and_fro_until(pattern, seconds=60):
            turn = [0]

            def shown():
                if re.search(pattern, log_text()[dragged:]):
                    return True
                turn[0] += 1
                xdotool("mousemove", str(ex + (2 if turn[0] % 2 else -2)), str(ey))
                return False
            return bool(until(shown, seconds))

        # Moves made before the drag runs never reach its drop target: over the target until
        # the table says the drag started. The drag reaches the row some moves after that (a
        # busy display takes a while to answer them): over it until the row shows the drop
        # mark, then the release.
        started = to_and_fro_until(r"Table drag of 1 rows started")
        mark = started and to_and_fro_until(r"Playlists drop mark on Mix\n", 30)
        xdotool("mousemove", str(ex), str(ey))
        xdotool("mouseup", "1")
        print("drag started", "yes" if started else "no")
        print("drop mark", "on Mix" if mark else "never shown")
        shot("track-drag-onto-playlist.png")
finally:
    stop(run)
print("mix holds", subprocess.run(["sqlite3", library, "SELECT group_concat(tracks.title) FROM playlists_tracks JOIN "
                                   "tracks USING (track_id) JOIN playlists USING (playlist_id) WHERE playlists.title = 'Mix'"],
                                  capture_output=True, text=True, check=False).stdout.strip())
