# SPDX-License-Identifier: GPL-3.0-or-later
"""Stop and Play again on a renderer: gmediarender is the output, and the track is played on
it, then stopped at a moment of its playback (as soon as Play was pressed, once its samples
reach the renderer, once it is paused). After each stop the desktop must see a stopped player
(MPRIS PlaybackStatus Stopped, CanPlay and CanPause true, CanSeek false) and the window's play
button must take a press, as an assistive technology reads it; Play pressed then must play on
the renderer again (its samples grow by a second). Every wait is for a logged line, a state or
the renderer's samples, with a bound.

Usage: renderer_stop_session.py PROGRAM LOG CAPTURE TRACK RENDERER_UUID
Prints "name value" lines for the test to check."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree, pressable_buttons  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import (CapturingRenderer, WindowDriver, click_place, places, player_property, playerctl_reaches,  # noqa: E402
                           renderer_found_with_companion, run)

program, log_path, capture, track, uuid = sys.argv[1:6]
driver = WindowDriver(log_path)
QUESTION = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")
# A second of the renderer's samples: 16-bit stereo at 44.1 kHz.
SECOND = 176400
MOMENTS = ("pressed", "playing", "paused")


def fail(text):
    print(text)
    raise SystemExit(1)


gmediarender = CapturingRenderer("StoppedRenderer", uuid, capture)
captured = gmediarender.captured


def press_play(window):
    """Play as a media key sends it, the loud-volume question answered "Play anyway" if asked:
    whether the desktop let it through, as it refuses a Play its CanPlay does not offer."""
    mark = len(driver.terminal())
    pressed = run("playerctl", "-p", "corvelane", "play").returncode == 0
    asked = until(lambda: QUESTION.search(driver.terminal(), mark) or player_property("PlaybackStatus") == "Playing", 10)
    if asked and not isinstance(asked, bool):
        answer = places(asked.group(0)).get("popupButton1")
        if answer:
            click_place(window, answer)
    return pressed


def heard_a_second_more():
    """Whether the renderer writes a second of samples from now on; a file it begins anew for
    the new address counts from its start."""
    low = {"size": captured()}

    def grown():
        size = captured()
        low["size"] = min(low["size"], size)
        return size >= low["size"] + SECOND
    return bool(until(grown, 30))


def stopped_controls(tree, main, name):
    """What the desktop and the window offer once a stop is over, printed under `name`."""
    print(name, "status", playerctl_reaches("Stopped", "status", seconds=20) and "Stopped")
    # Play comes back with the stop; the renderer's own release may follow it.
    print(name, "can play", bool(until(lambda: player_property("CanPlay"), 10)))
    print(name, "can pause", bool(player_property("CanPause")))
    print(name, "can seek", bool(player_property("CanSeek")))
    button = until(lambda: pressable_buttons(tree.walk(main, prune=("table", "tree", "list", "menu bar"), lazy=True),
                                             "Play"), 10)
    print(name, "play button takes a press", bool(button))


def session(window):
    tree, main = main_window_on_tree([])
    # The helper stops the start of the file given on the command line, wherever it went.
    client, _ = renderer_found_with_companion(driver, window, log_path, "stop-phone", "L")
    stopped_controls(tree, main, "first stop")
    for moment in MOMENTS:
        print(moment, "play let through", press_play(window))
        if moment != "pressed":
            if not heard_a_second_more():
                fail(moment + " the renderer never played")
            print(moment, "mpris", playerctl_reaches("Playing", "status", seconds=10) and "Playing")
        if moment == "paused":
            run("playerctl", "-p", "corvelane", "pause")
            print(moment, "paused", bool(playerctl_reaches("Paused", "status", seconds=10)))
        # The desktop refuses a Stop while Play is not offered: it must be let through too.
        print(moment, "stop let through", run("playerctl", "-p", "corvelane", "stop").returncode == 0)
        stopped_controls(tree, main, moment)
    # Play after the last stop plays on the renderer again.
    print("again play let through", press_play(window))
    print("again heard", heard_a_second_more())
    print("again mpris", playerctl_reaches("Playing", "status", seconds=10) and "Playing")
    if driver.proc.poll() is not None:
        fail("the program ended")
    return driver.close_and_finish(window, client.problems)


gmediarender.run_session(driver, [program, track], session)
