# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session for scripts/take-screenshots.sh: adds the music
folder in a run without window, then opens the albums grid and the first album's page at
1280x800 in each appearance and writes each window to SHOTS/window-PAGE[-dark].png. The window
runs take no debug logs, so they show no debug mark.

Usage: take_screenshots.py PROGRAM LOG MUSIC LIBRARY SHOTS DEFAULTS TRACKS"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import window_driver as w  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, music, library, shots, defaults, tracks = sys.argv[1:8]


def set_debug_logs(on):
    with open(defaults, "w") as f:
        json.dump({"EnableDebugLogs": 1 if on else 0, "RemainingOnboardings": 0}, f)


def page_item(kind, integer_id, name, other=""):
    return {"name": name, "viewType": kind, "integerId": integer_id, "stringId": "", "otherStringId": other,
            "option": False, "isChildOfPrevnavItem": False}


def add_music():
    """The run without window adds the folder through the remote (its port is in the log only
    with the debug logs on)."""
    mark = len(w.log_text())
    run = w.start("--headless")
    try:
        port = w.wait_logged(r"Remote started on port (\d+)", mark)
        added = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(w.__file__), "add_music_folder.py"),
                                port or "0", log_path, music, tracks, "shots-1"], capture_output=True, text=True)
        print("added", added.stdout.strip() or added.stderr.strip())
        return added.returncode == 0
    finally:
        w.stop(run)


def shoot(item, name, appearance):
    w.start_on(item)
    mark = len(w.log_text())
    out = open(log_path, "a")
    env = dict(os.environ, CORVELANE_APPEARANCE=appearance)
    run = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT, env=env), out
    try:
        window = until(lambda: w.xdotool("search", "--sync", "--onlyvisible", "--name",
                                         "^Corvelane Forge$").split("\n")[0], 60)
        w.wait_logged(r"Start-up finished", mark)
        w.xdotool("windowmove", "--sync", window, "0", "0")
        w.xdotool("windowsize", "--sync", window, "1280", "800")
        # Not a test: the covers are decoded off the main thread and the window logs nothing
        # without its debug logs, so the picture is taken once they have had time to show.
        time.sleep(4)
        path = os.path.join(shots, name + ("-dark" if appearance == "dark" else "") + ".png")
        print("written" if w.window_shot(window, path) else "not written", path)
    finally:
        w.stop(run)


w.setup(program, log_path, library, shots)
set_debug_logs(True)
w.first_run()
if not add_music():
    sys.exit(1)
set_debug_logs(False)
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('AlbumCollectionViewCellSize', '180')")
album = w.sqlite("SELECT album_id FROM albums ORDER BY title LIMIT 1")
album_title = w.sqlite("SELECT title FROM albums ORDER BY title LIMIT 1")
for appearance in ("light", "dark"):
    shoot(page_item("albumsList", 0, "Albums"), "window-albums-grid", appearance)
    shoot(page_item("albumDetails", int(album or 0), album_title, "library"), "window-album-page", appearance)
