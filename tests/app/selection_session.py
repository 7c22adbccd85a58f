# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the radio directory's
genres, a selection grid paged from the directory (a loopback stub the test runs). A first run
without window makes the library; the next starts on the genres page, waits for its tiles,
then turns the wheel over the grid until its last tile shows: the grid asks for the next page
as it reaches the end. A screen of the grid is written to SHOTS.

Usage: selection_session.py PROGRAM LOG LIBRARY SHOTS LAST_TILE
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402

program, log_path, library, shots, last_tile = sys.argv[1:6]
s.setup(program, log_path, library, shots)

s.first_run()
s.start_on({"name": "Genres", "viewType": "radiosSelection", "integerId": 4, "stringId": "", "otherStringId": "",
            "option": False, "isChildOfPrevnavItem": False})
mark = len(s.log_text())
run = s.start()
try:
    window, header = s.open_window(mark)
    print("window", "mapped" if window else "missing")
    print("page", s.wait_logged(r"Page shown: (radiosSelection)", mark))
    tiles_line = s.wait_logged(r"Grid tiles:([^\n]* tile1 [^\n]*)", mark)
    tiles = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", tiles_line or ""))
    print("first tiles", "yes" if tiles else "no")
    if window and tiles:
        s.shot("selection-grid-window.png")
        print("ready for scrolling")
        sys.stdout.flush()
        # The wheel over the grid, a few notches at a time, until the last tile is laid out.
        s.xdotool("mousemove", "--window", window, *(str(v) for v in s.centre(tiles["tile0"])))
        # Each turn ends once the grid has laid its tiles out again, not when a wait for the
        # last tile runs out; the grid's next page may still be on its way after the last turn.
        last_pattern = r"Grid tiles:[^\n]* (tile%s) " % last_tile
        last = None
        for _ in range(40):
            turned = len(s.log_text())
            s.xdotool("click", "--repeat", "5", "5")
            s.wait_logged(r"Grid tiles:[^\n]*\n", turned, seconds=2)
            last = s.logged_after(mark, last_pattern)
            if last:
                break
        last = last or s.wait_logged(last_pattern, mark, seconds=30)
        print("last tile", "shown" if last else "missing")
        s.shot("selection-grid-end-window.png")
finally:
    s.stop(run)
