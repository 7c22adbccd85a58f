# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the playlists page of a
library of two albums, red and blue covers, and two playlists, "Mix" holding the red album's
track and "Other" the blue one's; the recently-added playlist holds both. The veil's play button
of Mix plays it: with the pointer elsewhere its cover shows under the dark playing veil with the
small white loudspeaker, while the other playlists' tiles stay bare, the recently-added one too
although it holds the playing track. Under the pointer its button pauses the player and plays
again. Other's button then takes the mark. Last, the red album played from the albums page
leaves every playlist's tile bare.

Usage: playlist_tile_playing_session.py PROGRAM LOG SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from tile_marks import away, bare, grid, marked, near, pause_and_play_again, press, status, until_state  # noqa: E402

program, log_path, shots = sys.argv[1:4]
s.setup(program, log_path, "", shots)
red, blue = (255, 0, 0), (0, 0, 255)


open(log_path, "a").close()
mark = len(s.log_text())
run = s.start()
try:
    window, _ = s.open_window(mark)
    print("window", "mapped" if window else "missing")
    tiles = grid(window, mark, "playlistsBrowse") if window else None
    print("playlist tiles", len(tiles) if tiles else "missing")
    if not tiles or len(tiles) != 3:
        raise SystemExit(1)
    mix, other, recent = tiles
    # The covers are painted some time after the grid says they are shown.
    unplayed = until_state(lambda: bare(mix, red) and bare(other, blue) and recent.white_in_middle() == 0)
    print("before play", "bare" if unplayed else "marked %s %s" % (mix.corner(), other.corner()))

    veil, playing = press(window, mix, "tile0", "tile0 pause")
    print("mix playing", playing)
    if not playing:
        raise SystemExit(1)
    print("player", until_state(lambda: status() == "Playing" and "Playing") or status())
    away(window, mix)
    print("mix tile", "marked" if until_state(lambda: marked(mix, red)) else
          "unmarked %s %d" % (mix.corner(), mix.white_in_middle()))
    print("other tiles", "bare" if bare(other, blue) and near(recent.corner(), red) and recent.white_in_middle() == 0
          else "marked %s %s" % (other.corner(), recent.corner()))
    s.shot("playlist-tile-playing.png")

    # Under the pointer its button pauses, then plays again.
    pause_and_play_again(window, mix, "tile0", red)

    # The other playlist's button takes the mark.
    _, playing = press(window, other, "tile1", "tile1 pause")
    print("other playing", playing)
    away(window, other)
    moved = until_state(lambda: bare(mix, red) and marked(other, blue) and recent.white_in_middle() == 0)
    print("mark moved", "yes" if moved else "no %s %s" % (mix.corner(), other.corner()))
    s.shot("playlist-tile-other.png")

    # An album played from the albums page: back on the playlists page no tile is marked.
    rows = dict(re.findall(r" ([\w.]+) (\d+,\d+ \d+x\d+);", s.logged_after(mark, r"Sidebar rows:([^\n]*)") or ""))
    if "localLibrary.0" not in rows or "myMusic.3" not in rows:
        print("sidebar rows missing", sorted(rows))
        raise SystemExit(1)
    step = len(s.log_text())
    s.click(window, s.centre(rows["localLibrary.0"]))
    albums = grid(window, step, "albumsList")
    if not albums:
        raise SystemExit(1)
    _, playing = press(window, albums[0], "tile0", "tile0 pause")
    print("album playing", playing)
    print("player", until_state(lambda: status() == "Playing" and s.playerctl("metadata", "title") == "first" and
                                "Playing first") or status())
    step = len(s.log_text())
    s.click(window, s.centre(rows["myMusic.3"]))
    tiles = grid(window, step, "playlistsBrowse")
    if not tiles:
        raise SystemExit(1)
    mix, other, recent = tiles
    away(window, mix)
    left = until_state(lambda: bare(mix, red) and bare(other, blue) and recent.white_in_middle() == 0)
    print("after the album", "bare" if left else "marked %s %s" % (mix.corner(), other.corner()))
    s.shot("playlist-tile-after-album.png")
finally:
    s.stop(run)
