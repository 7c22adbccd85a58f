# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the radio directory's two
high-quality stations, whose streams come from a plain loopback host of the test that holds the
first station's answer, head and all, until this session asks it to let go (/release) and says
whether it holds one now (/held). The first station's play button is pressed; while its host
holds the answer the pointer over the second station still shows that tile's veil (the grid
logs it) and the media controls do not say Playing. MODE "released" then lets the host go and
the first station plays; MODE "superseded" first plays the second station, lets the held host
go only then, and the second station keeps playing.

Usage: station_held_session.py PROGRAM LOG SHOTS LIBRARY STREAMS MODE
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from tile_marks import away, hover, logged, press, station_tiles, status, until_state  # noqa: E402

program, log_path, shots, library, streams, mode = sys.argv[1:7]
s.setup(program, log_path, library, shots)
red, blue = (255, 0, 0), (0, 0, 255)


# Straight to the loopback host, whatever proxy the environment names.
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def ask(path):
    with _direct.open(streams + path, timeout=30) as reply:
        return reply.read().decode()


def title():
    """The station's name, before the stream's own words after it."""
    return s.playerctl("metadata", "title").split(",")[0]


def plays(name):
    """The media controls' state once they say Playing `name`, else what they say."""
    return until_state(lambda: status() == "Playing" and title() == name and "Playing " + name) or \
        "%s %s" % (status(), title())


run, window, first, second, _ = station_tiles(red, blue)
try:
    step = len(s.log_text())
    veil = hover(window, first, "tile0", step)
    if not veil:
        raise SystemExit(1)
    s.click(window, s.centre(veil))
    print("first asked", "held" if s.until(lambda: ask("/held") == "yes", 60) else "never")

    # The host holds the answer: the window goes on with what the user does.
    step = len(s.log_text())
    print("window answers", "yes" if hover(window, second, "tile1", step) else "no")
    print("while held", "Playing" if status() == "Playing" else "not playing")

    if mode == "released":
        ask("/release")
        print("after release", plays("Morning Wave"))
    else:
        step = len(s.log_text())
        away(window, second)
        _, playing = press(window, second, "tile1", "tile1 pause")
        print("second playing", playing)
        print("player", plays("Evening Tide"))
        print("held answer", "dropped" if logged(r"Playback: the stream of Morning Wave[^\n]* opened after another "
                                                 r"choice; it is not played", step) else "not dropped")
        ask("/release")
        print("after release", plays("Evening Tide"))
finally:
    s.stop(run)
