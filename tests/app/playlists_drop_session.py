# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's playlists panel driven the way a user
does with xdotool. A first run without window makes the library, into which sqlite3 writes a
folder "Work" and a playlist "Mix" beside it. The next run opens the panel from the header's
playlists button and drags Mix's row onto Work's row where the panel logs them, released once
Work's row shows the drop mark: Mix moves into the folder (its row shows below Work, and after
quitting sqlite3 reads its parent). A screen of the panel is written to SHOTS for a person to
look at.

Usage: playlists_drop_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import window_shot  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
PLACE = r"(\d+),(\d+) (\d+)x(\d+)"


def log_after(mark):
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return f.read()[mark:]


def last_logged(pattern, mark=0, seconds=60):
    def found():
        hits = re.findall(pattern, log_after(mark))
        return hits[-1] if hits else None
    return until(found, seconds)


def run_tool(*command):
    return subprocess.run(list(command), capture_output=True, text=True, check=False).stdout.strip()


def middle(place):
    x, y, w, h = (int(v) for v in re.match(PLACE, place).groups())
    return x + w // 2, y + h // 2


def launch(*arguments):
    out = open(log_path, "a")
    return subprocess.Popen([program, *arguments], stdout=out, stderr=subprocess.STDOUT), out


def quit_run(run):
    run[0].terminate()
    run[0].wait(timeout=60)
    run[1].close()


# The library, made by a run without window, then a folder and a playlist beside it.
open(log_path, "w").close()
headless = launch("--headless")
made = last_logged(r"Start-up finished")
quit_run(headless)
if not made:
    print("the first run never finished its start")
    sys.exit(1)
run_tool("sqlite3", library, "INSERT INTO playlists (title, type) VALUES ('Work', 2); "
                             "INSERT INTO playlists (title, type) VALUES ('Mix', 0);")
folder = run_tool("sqlite3", library, "SELECT playlist_id FROM playlists WHERE title = 'Work'")

mark = len(log_after(0))
run = launch()
try:
    header_line = last_logged(r"Main window header:([^\n]*)", mark)
    window = until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", header_line or ""))
    print("window", "mapped" if window and header else "missing")
    if not window or "headerPlaylistButton" not in header:
        sys.exit(1)
    # With debug logs on, a popup says so over the content: its button leaves the window free.
    button = last_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);", mark)
    if button:
        x, y = middle(button)
        run_tool("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
        last_logged(r"Popup answered in the main window", mark)
    opened = len(log_after(0))
    x, y = middle(header["headerPlaylistButton"])
    run_tool("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
    placement = last_logged(r"Side panel playlists at (\d):", opened)
    print("panel placement", placement)
    # Floating (its first place) in a window of its own, docked in the main window otherwise:
    # the rows' places are in the window that shows them.
    host = window
    if placement == "1":
        host = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None))
    rows_line = last_logged(r"Playlists rows:([^\n]* Work [^\n]*)", opened, 30)
    rows = dict(re.findall(r" (Work|Mix) (\d+,\d+ \d+x\d+);", rows_line or ""))
    print("rows", " ".join(sorted(rows)))
    if host and "Work" in rows and "Mix" in rows:
        (sx, sy), (ex, ey) = middle(rows["Mix"]), middle(rows["Work"])
        dropped = len(log_after(0))
        run_tool("xdotool", "mousemove", "--window", host, str(sx), str(sy))
        run_tool("xdotool", "mousedown", "1")
        # Moved in steps: the toolkit starts a drag after a few points. Moves made before the drag
        # runs never reach its drop target, so once it runs the pointer moves over the target
        # again before the release.
        for step in range(1, 9):
            run_tool("xdotool", "mousemove", "--window", host, str(sx + (ex - sx) * step // 8),
                     str(sy + (ey - sy) * step // 8))
        # Moves over the target, to and fro, until the log after the press shows `pattern`.
        def to_and_fro_until(pattern, seconds=60):
            turn = [0]

            def shown():
                if re.search(pattern, log_after(dropped)):
                    return True
                turn[0] += 1
                run_tool("xdotool", "mousemove", "--window", host, str(ex + (2 if turn[0] % 2 else -2)), str(ey))
                return False
            return bool(until(shown, seconds))

        # Under load the drag was seen to start only once the pointer moved again, as a hand
        # keeps moving it: the pointer goes to and fro over the target until the drag runs. The
        # drag reaches the row some moves after that (a busy display takes a while to answer
        # them), and a release before it has drops nothing: over Work until its row shows the
        # drop mark, then the release.
        started = to_and_fro_until(r"Playlists drag started")
        mark = started and to_and_fro_until(r"Playlists drop mark on Work\n", 30)
        run_tool("xdotool", "mousemove", "--window", host, str(ex), str(ey))
        run_tool("xdotool", "mouseup", "1")
        print("drag started", "yes" if started else "no")
        print("drop mark", "on Work" if mark else "never shown")
        print("drag ended", "yes" if last_logged(r"Playlists drag ended", dropped) else "no")
        # The tree is read again once the move is in: Mix is no longer a row beside Work, but
        # below it (further right), or out of sight in the closed folder.
        def moved():
            for line in re.findall(r"Playlists rows:([^\n]*)", log_after(dropped)):
                places = {name: int(x) for name, x in re.findall(r" (Work|Mix) (\d+),", line)}
                if "Work" in places and places.get("Mix", places["Work"] + 1) > places["Work"]:
                    return line
            return None
        print("mix below work", "yes" if until(moved, 30) else "no")
        window_shot("root", os.path.join(shots, "playlists-drop.png"))
finally:
    quit_run(run)
print("mix parent", "work" if run_tool("sqlite3", library, "SELECT parent_id FROM playlists WHERE title = 'Mix'")
      == folder else "other")
