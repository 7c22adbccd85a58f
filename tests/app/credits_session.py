# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window opened on the page of the
library's first album, whose tracks credit a composer, a soloist, a conductor and an ensemble.
It waits for the page to say what credits it shows and which controls draw them, keeps a screen
of the window, then opens the credits popover from the header's Credits button: it lists a row
per person, each of the library's artists a link, and a click on the composer's link opens that
artist's page; then it ends the program.

Usage: credits_session.py PROGRAM LOG LIBRARY SHOTS THEME
Prints "credits ..." (the roles and names the page logged), "credits controls ..." (each
control's class), "popover rows N" and "popover link opened artistDetails Brahms" for the test
to check; nothing here waits on the clock but for an event the
program logs, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402

program, log_path, library, shots, theme = sys.argv[1:6]
s.setup(program, log_path, library, shots)
open(log_path, "w").close()
album = s.sqlite("SELECT album_id FROM albums ORDER BY album_id LIMIT 1")
s.start_on({"name": "Record", "viewType": "albumDetails", "integerId": int(album or 0), "stringId": "",
            "otherStringId": "library", "option": False, "isChildOfPrevnavItem": False})
mark = 0
run = s.start()
try:
    window, _ = s.open_window(mark)
    print("window", "mapped" if window else "missing")
    print("album page", s.wait_logged(r"Page shown: (albumDetails)", mark))
    print("credits", s.wait_logged(r"Page credits:([^\n]*)", mark))
    print("credits controls", s.wait_logged(r"Page credits controls:([^\n]*)", mark))
    # The page has laid itself out once it logged its header.
    header = s.places(s.wait_logged(r"Page header:([^\n]* pageCreditsButton [^\n]*)", mark) or "")
    if window:
        s.shot("album-credits-%s.png" % theme, window)
    if window and "pageCreditsButton" in header:
        opening = len(s.log_text())
        s.click_place(window, header["pageCreditsButton"])
        rows = s.places(s.wait_logged(r"Credits popover shown:([^\n]*)", opening) or "")
        print("popover rows", len([name for name in rows if name.startswith("creditLink")]))
        s.shot("album-credits-popover-%s.png" % theme)
        if "creditLink0" in rows:
            clicked = len(s.log_text())
            # On the name, at the start of its field.
            x, y, _, h = rows["creditLink0"]
            s.click(window, (x + 8, y + h // 2))
            print("popover link opened", s.wait_logged(r"Page shown: (artistDetails)", clicked),
                  s.wait_logged(r"Page header: \"([^\"\n]*)\"", clicked))
finally:
    s.stop(run)
