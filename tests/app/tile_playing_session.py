# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the albums grid of a
library of two albums, red and blue covers. The veil's play button of the first tile plays it:
with the pointer elsewhere its cover shows under the dark playing veil with the small white
loudspeaker, the other tile stays bare. Under the pointer again its button shows pause (the
button's middle, between the two bars, is the veil's colour) and pauses the player, after which
it shows play (the triangle fills that middle). The second tile's button then plays the second
album, and the mark moves from the first tile to the second.

Usage: tile_playing_session.py PROGRAM LOG SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from tile_marks import Tile, away, button_middle, hover, near, status, until_state, veiled  # noqa: E402

program, log_path, shots = sys.argv[1:4]
s.setup(program, log_path, "", shots)


open(log_path, "a").close()
mark = len(s.log_text())
run = s.start()
try:
    window, _ = s.open_window(mark)
    print("window", "mapped" if window else "missing")
    line = s.wait_logged(r"Grid tiles:([^\n]* tile1 [^\n]*)", mark)
    places = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", line or ""))
    covers = [s.wait_logged(r"Grid cover shown: (tile%d)\n" % n, mark) for n in (0, 1)]
    print("covers shown", " ".join(c for c in covers if c))
    if not window or "tile1" not in places or not all(covers):
        raise SystemExit(1)
    first, second = Tile(window, places["tile0"]), Tile(window, places["tile1"])
    red, blue = (255, 0, 0), (0, 0, 255)
    # Read until the tiles look bare: a loaded run once read white in the first tile's middle
    # at once after its cover was logged as shown, with both corners already their colours.
    bare = s.until(lambda: near(first.corner(), red) and near(second.corner(), blue) and
                   first.white_in_middle() == 0, 30)
    print("before play", "bare" if bare else "marked %s %s, %d white in the first's middle" % (
        first.corner(), second.corner(), first.white_in_middle()))

    step = len(s.log_text())
    veil = hover(window, first, "tile0", step)
    print("first veil", "shown" if veil else "missing")
    if not veil:
        raise SystemExit(1)
    s.click(window, s.centre(veil))
    playing = s.wait_logged(r"Grid playing tile: (tile0 pause)\n", step)
    print("first playing", playing)
    if not playing:
        raise SystemExit(1)
    print("player", until_state(lambda: status() == "Playing" and "Playing") or status())
    away(window, first)
    marked = until_state(lambda: near(first.corner(), veiled(red)) and first.white_in_middle() > 0)
    print("first tile", "marked" if marked else "unmarked %s %d" % (first.corner(), first.white_in_middle()))
    print("second tile", "bare" if near(second.corner(), blue) and second.white_in_middle() == 0 else "marked")
    s.shot("tile-playing.png")

    # Under the pointer the veil hides the loudspeaker and its button shows pause.
    step = len(s.log_text())
    veil = hover(window, first, "tile0", step)
    shown = until_state(lambda: first.white_in_middle() == 0 and near(button_middle(window, veil), veiled(red)))
    print("pause button", "shown" if shown else "missing %s" % (button_middle(window, veil),))
    s.shot("tile-playing-veil.png")
    s.click(window, s.centre(veil))
    print("player", until_state(lambda: status() == "Paused" and "Paused") or status())
    paused = s.wait_logged(r"Grid playing tile: (tile0 play)\n", step)
    print("paused tile", paused)
    if not paused:
        raise SystemExit(1)
    # The triangle fills the button's middle now: the icon's light colour.
    shown = until_state(lambda: (lambda p: p and min(p) >= 150)(button_middle(window, veil)))
    print("play button", "shown" if shown else "missing %s" % (button_middle(window, veil),))
    away(window, first)
    marked = until_state(lambda: near(first.corner(), veiled(red)) and first.white_in_middle() > 0)
    print("paused tile mark", "kept" if marked else "lost")

    # The second album plays: the mark leaves the first tile for the second.
    step = len(s.log_text())
    veil = hover(window, second, "tile1", step)
    if not veil:
        raise SystemExit(1)
    s.click(window, s.centre(veil))
    print("second playing", s.wait_logged(r"Grid playing tile: (tile1 pause)\n", step))
    away(window, second)
    moved = until_state(lambda: near(first.corner(), red) and first.white_in_middle() == 0 and
                        near(second.corner(), veiled(blue)) and second.white_in_middle() > 0)
    print("mark moved", "yes" if moved else "no %s %s" % (first.corner(), second.corner()))
    s.shot("tile-playing-second.png")
finally:
    s.stop(run)
