# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a music folder of one
album with its booklet beside the tracks. A first run without window makes the library; the
next starts on the albums page, adds the folder through the remote, clicks the album's tile
where the grid logs it, and on the album page (whose header shows the album's cover) clicks
the header's booklet button where the page logs it: the booklet page shows the document's page. A screen of it is written to SHOTS.

Usage: booklet_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402

program, log_path, music, library, shots = sys.argv[1:6]
s.setup(program, log_path, library, shots)

run, window, client, opening = s.open_first_album(music, "booklet-1", "Booklet")
try:
    if s.logged_after(opening, r"Page shown: (albumDetails)"):
        print("header picture", s.wait_logged(r"Page header picture: (\d+x\d+)", opening))
        s.shot("album-page-header-cover.png")
        button = s.wait_logged(r"Page header: pageBookletButton (\d+,\d+ \d+x\d+);", opening)
        print("booklet button", "shown" if button else "missing")
        if button:
            opening = len(s.log_text())
            s.click(window, s.centre(button))
            print("booklet page", s.wait_logged(r"Page shown: (pdfViewer)", opening))
            print("booklet", s.wait_logged(r"Booklet view: (pages \d+, drawn [1-9]\d*)", opening))
            s.shot("booklet-page-window.png")
finally:
    s.stop(run)
