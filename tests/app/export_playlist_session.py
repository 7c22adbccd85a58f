# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the page of the library playlist "Mix" (two of
the library's three tracks, the second first) exported from File > Export Playlist. The
playlists panel opens from the header's button and Mix's page from its row; the File menu is
opened from the keyboard and its item taken by its letter; the save dialog proposes the page's
title and takes a path without extension through its name field, and Return writes it.

Usage: export_playlist_session.py PROGRAM LOG FOLDER
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import paste_path, until  # noqa: E402
from window_driver import centre, click, log_text, setup, wait_logged  # noqa: E402

program, log_path, folder = sys.argv[1:4]
setup(program, log_path, None, None)


def tool(*command):
    return subprocess.run(list(command), capture_output=True, text=True, check=False).stdout.strip()


def fail(text):
    print(text)
    sys.exit(1)


out = open(log_path, "w")
run = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT)
try:
    header_line = wait_logged(r"Main window header:([^\n]*)")
    window = until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", header_line or ""))
    if not window or "headerPlaylistButton" not in header:
        fail("window missing")
    button = wait_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);")
    if button:
        click(window, centre(button))
        wait_logged(r"Popup answered in the main window")
    opened = len(log_text())
    click(window, centre(header["headerPlaylistButton"]))
    placement = wait_logged(r"Side panel playlists at (\d):", opened)
    host = window
    if placement == "1":
        host = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None))
    rows_line = wait_logged(r"Playlists rows:([^\n]* Mix [^\n]*)", opened, 30)
    rows = dict(re.findall(r" (Mix) (\d+,\d+ \d+x\d+);", rows_line or ""))
    if not host or "Mix" not in rows:
        fail("no Mix row")
    shown = len(log_text())
    click(host, centre(rows["Mix"]))
    print("page", wait_logged(r"Page shown: (playlistDetails)", shown))

    # The header's empty middle gives the main window the keyboard; Alt+F, then E.
    asked = len(log_text())
    x, y, w, h = (int(v) for v in re.split(r"[,x ]", header["header"]))
    tool("xdotool", "windowactivate", "--sync", window)
    tool("xdotool", "mousemove", "--window", window, str(x + 420), str(y + h // 2), "click", "1")
    tool("xdotool", "key", "--delay", "100", "alt+f", "e")
    print("proposed", wait_logged(r"File dialog name field: ([^\n]*)\n", asked, 30))
    dialog = until(lambda: next(iter(x_windows.shown_windows("^" + re.escape("Export Playlist"))), None), 30)
    if not dialog:
        fail("no save dialog")
    target = os.path.join(folder, "Road Mix")
    if not paste_path(target, lambda: log_text()[asked:], dialog):
        fail("the path never reached the dialog")
    tool("xdotool", "key", "Return")
    written = wait_logged(r"Page playlist (exported to [^\n]*)\n", asked, 30)
    print("export", written)
    try:
        with open(target + ".m3u", encoding="utf-8") as f:
            entries = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        print("entries", "|".join(os.path.basename(e) for e in entries))
    except OSError as error:
        print("no file", error)
finally:
    run.terminate()
    status = run.wait(timeout=60)
    out.close()
print("exit", status)
