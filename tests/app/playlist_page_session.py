# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a playlist's page follows edits made elsewhere.
A first run without window makes the library, into which sqlite3 writes a playlist "Mix". The
next run opens the playlists panel from the header's button and Mix's page from its row; a
companion app, paired with the code the window shows, renames the playlist and then deletes
it. The page's header and breadcrumb show the new name; once deleted, the page is left for the
page shown before it.

Usage: playlist_page_session.py PROGRAM LOG LIBRARY
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import RemoteClient, until  # noqa: E402

program, log_path, library = sys.argv[1:4]
PLACE = r"(\d+),(\d+) (\d+)x(\d+)"


def log_after(mark):
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return f.read()[mark:]


def last_logged(pattern, mark=0, seconds=60):
    def found():
        hits = re.findall(pattern, log_after(mark))
        return hits[-1] if hits else None
    return until(found, seconds)


def first_logged(pattern, mark=0, seconds=60):
    def found():
        hit = re.search(pattern, log_after(mark))
        return hit.group(1) if hit else None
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


open(log_path, "w").close()
headless = launch("--headless")
made = last_logged(r"Start-up finished")
quit_run(headless)
if not made:
    print("the first run never finished its start")
    sys.exit(1)
run_tool("sqlite3", library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0);")
mix = run_tool("sqlite3", library, "SELECT playlist_id FROM playlists WHERE title = 'Mix'")

mark = len(log_after(0))
run = launch()
try:
    header_line = last_logged(r"Main window header:([^\n]*)", mark)
    window = until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", header_line or ""))
    if not window or "headerPlaylistButton" not in header:
        print("window missing")
        sys.exit(1)
    button = last_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);", mark)
    if button:
        x, y = middle(button)
        run_tool("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
        last_logged(r"Popup answered in the main window", mark)
    before = last_logged(r"Page shown: (\w+)", mark)
    print("first page", before)
    opened = len(log_after(0))
    x, y = middle(header["headerPlaylistButton"])
    run_tool("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
    placement = last_logged(r"Side panel playlists at (\d):", opened)
    host = window
    if placement == "1":
        host = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None))
    rows_line = last_logged(r"Playlists rows:([^\n]* Mix [^\n]*)", opened, 30)
    rows = dict(re.findall(r" (Mix) (\d+,\d+ \d+x\d+);", rows_line or ""))
    if not host or "Mix" not in rows:
        print("no Mix row")
        sys.exit(1)
    shown = len(log_after(0))
    x, y = middle(rows["Mix"])
    run_tool("xdotool", "mousemove", "--window", host, str(x), str(y), "click", "1")
    print("page", last_logged(r"Page shown: (playlistDetails)", shown))
    print("header", last_logged(r'Page header: ("Mix" breadcrumb "[^"\n]*")', shown))

    client = RemoteClient(re.search(r"Remote started on port (\d+)", log_after(mark)).group(1), log_path)
    if not client.pair_and_login("page-follows-1", "Pages"):
        print("no login", client.problems)
        sys.exit(1)
    renamed = len(log_after(0))
    status, _ = client.curl("POST", "/playlist/rename", form={"playlist_id": mix, "title": "Renamed"})
    print("rename status", status)
    # The first header that shows the new name: its breadcrumb must say it too.
    print("header", first_logged(r'Page header: ("Renamed" breadcrumb "[^"\n]*")', renamed))
    removed = len(log_after(0))
    status, _ = client.curl("DELETE", "/playlist", form={"playlist_id": mix})
    print("delete status", status)
    print("left for", last_logged(r"Page shown: (\w+)", removed))
finally:
    quit_run(run)
