# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the transport's position slider as a reader reads
it in every state of the player. The program starts on the library's tracks with nothing in the
queue; Tab gives the table the keyboard and Return plays its first row; the desktop's media
controls (playerctl) pause it, play it again and stop it; Ctrl+End and Return play the last
track, which plays to the queue's end. In each state the slider named "Position" is either no
stop (it cannot take the keyboard) or says its value in words, a time ("3 seconds of 6
seconds"), as the "valuetext" attribute a reader speaks, and the time as shown ("0:03 of
0:06") as its description: never a bare number.

Usage: position_words_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for a
state the program shows or tells the desktop, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import ENABLED, SENSITIVE, ReaderTree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
FOCUSABLE = 11
TIME = r"\d+ (minute|second)s?( \d+ seconds?)?"
WORDS = re.compile(r"^%s( of %s)?$" % (TIME, TIME))
# The description, the time as the transport shows it.
SHOWN = re.compile(r"^\d+:\d\d( of \d+:\d\d)?$")
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')")
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
reader.listen()
open(log_path, "a").close()
mark = len(w.log_text())
run = w.start(reader=True)
failed = []


def key(*keys):
    w.send_keys(window, "--clearmodifiers", *keys)


def tab_onto(test):
    return w.tab_onto(window, mark, test)


def slider():
    def found():
        for ref, role, _, _ in reader.walk(app):
            if role == "slider" and reader.name(ref) == "Position":
                return ref
        return None
    return until(found, 15)


def reading(ref):
    """(can it take the keyboard, the valuetext a reader speaks, its description)."""
    states = reader.states(ref)
    attributes = reader.call(ref, "GetAttributes") or {}
    stop = FOCUSABLE in states and ENABLED in states and SENSITIVE in states
    return stop, str(attributes.get("valuetext", "")), str(reader.prop(ref, "Description") or "")


def check(state):
    """Once the player shows `state`, the slider read: no stop, or words of a time."""
    ref = slider()
    if not ref:
        failed.append(state)
        return print(state, "no position slider")

    def judged():
        stop, words, description = reading(ref)
        return (not stop or (WORDS.match(words) and SHOWN.match(description))) and (stop, words, description)
    found = until(judged, 10)
    stop, words, description = found or reading(ref)
    print(state, "reads in words" if found and stop else "is no stop" if found else "reads %r, described %r" % (
        words, description))
    if not found:
        failed.append(state)


try:
    window, header = w.open_window(mark)
    app = until(lambda: next((c for c in reader.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                              if reader.name(c) == "corvelane-forge"), None), 60)
    print("window", "mapped" if window and app else "missing")
    if not window or not app:
        sys.exit(1)
    check("nothing loaded")
    if not tab_onto(lambda stop: stop[1] == "trackTable"):
        sys.exit(print("Tab never reached the table"))
    key("Return")
    if until(lambda: w.player_status() == "Playing", 30):
        check("playing")
    w.playerctl("pause")
    if until(lambda: w.player_status() == "Paused", 15):
        check("paused")
    w.playerctl("play")
    until(lambda: w.player_status() == "Playing", 15)
    w.playerctl("stop")
    if until(lambda: w.player_status() == "Stopped", 15):
        check("stopped")
    key("ctrl+End")
    key("Return")
    if until(lambda: w.player_status() == "Playing", 30) and until(lambda: w.player_status() == "Stopped", 60):
        check("ended")
finally:
    key("ctrl+q")
    try:
        run[0].wait(timeout=60)
    except Exception:
        pass
    w.stop(run)
print("failed", len(failed))
sys.exit(1 if failed else 0)
