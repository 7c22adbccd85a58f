# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a music folder of one
album of two tracks. A first run without window makes the library; the next starts on the
albums page, adds the folder through the remote and clicks the album's tile; on the album page
it clicks the header's buttons where the page logs them: play all, shuffle, favourite and the
fourth star. Screens of the header are written to SHOTS.

Usage: page_header_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402

program, log_path, music, library, shots = sys.argv[1:6]
s.setup(program, log_path, library, shots)


def player(*args):
    return subprocess.run(["playerctl", "-p", "corvelane", *args], capture_output=True, text=True,
                          check=False).stdout.strip()


run, window, client, opening = s.open_first_album(music, "header-1", "Header")
try:
    # The album's files carry no cover: the header shows the missing-cover drawing.
    print("header picture", s.wait_logged(r"Page header picture: (\d+x\d+ \w+)", opening))
    line = s.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)+)", opening)
    buttons = s.places(line or "")
    print("header buttons", " ".join(sorted(buttons)))
    s.shot("album-page-header-buttons.png")
    if "pagePlayAllButton" in buttons:
        s.click_place(window, buttons["pagePlayAllButton"])
        playing = s.playerctl_reaches(lambda now: now.startswith("Playing|") and now != "Playing|", "metadata",
                                      "--format", "{{status}}|{{xesam:title}}")
        print("play all", playing and playing.split("|", 1)[1])
    if "pageShuffleButton" in buttons:
        s.click_place(window, buttons["pageShuffleButton"])
        print("shuffle", s.playerctl_reaches("On", "shuffle") or player("shuffle"))
        print("shuffled playing", s.playerctl_reaches("Playing", "status") and "yes" or player("status"))
    if "pageFavoriteButton" in buttons:
        favoured = len(s.log_text())
        s.click_place(window, buttons["pageFavoriteButton"])
        print("favourite shown", s.wait_logged(r"Page header: \"[^\"\n]*\" breadcrumb \"[^\"\n]*\" favorite (on)",
                                               favoured))
        s.shot("album-page-header-favourite.png")
        # The header shows the page again: its buttons are where the last line puts them.
        buttons = s.places(s.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)* pagePlayAllButton [^\n]*)", favoured)
                           or "")
        print("header buttons after", " ".join(sorted(buttons)))
    if "pageRating" in buttons:
        x, y, w, h = buttons["pageRating"]
        # The fourth of five stars across the control.
        s.click(window, (x + (w * 7) // 10, y + h // 2))

        def file_ratings():
            return " ".join(" ".join(subprocess.run(["metaflac", "--show-tag=TITLE", "--show-tag=ALBUMRATING",
                                                     os.path.join(music, name)], capture_output=True, text=True,
                                                    check=False).stdout.split())
                            for name in ("Song 1.flac", "Song 2.flac"))
        print("file tags", s.until(lambda: file_ratings().count("ALBUMRATING=4") == 2 and file_ratings())
              or file_ratings())
finally:
    s.stop(run)
# The library is the program's own while it runs: read once it ended.
print("favourite stored", s.sqlite("SELECT count(*) FROM albums WHERE favorite_date IS NOT NULL"))
print("rating stored", s.sqlite("SELECT rating FROM albums"))
