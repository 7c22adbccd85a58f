# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the radio directory's
high-quality stations, two of them (a loopback stub of the directory the test runs), a red
picture for the first and a blue one for the second. A first run without window makes the
library; the next starts on that page. The veil's play button of the first station plays its
stream: with the pointer elsewhere its picture shows under the dark playing veil with the small
white loudspeaker, while the other stays bare. Under the pointer its button pauses the player
and plays again. The second station's button then takes the mark.

Usage: station_tile_playing_session.py PROGRAM LOG SHOTS LIBRARY
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from tile_marks import away, bare, marked, pause_and_play_again, press, station_tiles, status, until_state  # noqa: E402

program, log_path, shots, library = sys.argv[1:5]
s.setup(program, log_path, library, shots)
red, blue = (255, 0, 0), (0, 0, 255)

run, window, first, second, unplayed = station_tiles(red, blue)
try:
    print("before play", "bare" if unplayed else "marked %s %s" % (first.corner(), second.corner()))

    _, playing = press(window, first, "tile0", "tile0 pause")
    print("first playing", playing)
    if not playing:
        raise SystemExit(1)
    print("player", until_state(lambda: status() == "Playing" and "Playing") or status())
    away(window, first)
    print("first tile", "marked" if until_state(lambda: marked(first, red)) else
          "unmarked %s %d" % (first.corner(), first.white_in_middle()))
    print("second tile", "bare" if bare(second, blue) else "marked %s" % (second.corner(),))
    s.shot("station-tile-playing.png")

    # Under the pointer its button pauses, then plays again.
    pause_and_play_again(window, first, "tile0", red)

    # The other station's button takes the mark.
    _, playing = press(window, second, "tile1", "tile1 pause")
    print("second playing", playing)
    away(window, second)
    moved = until_state(lambda: bare(first, red) and marked(second, blue))
    print("mark moved", "yes" if moved else "no %s %s" % (first.corner(), second.corner()))
    s.shot("station-tile-second.png")
finally:
    s.stop(run)
