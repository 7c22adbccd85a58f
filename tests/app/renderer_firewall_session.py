# SPDX-License-Identifier: GPL-3.0-or-later
"""A renderer that takes the address it is told to play and never asks for the audio, as one
behind a firewall does: Play is pressed on it (the loud-volume question answered "Play
anyway"), and the user must be told, in the window's popup and in the companion app's popup
event, that a firewall may block it; playback stops. Every wait is for a logged line, an event
or a state, with a bound.

Usage: renderer_firewall_session.py PROGRAM LOG TRACK
Prints "name value" lines for the test to check."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import (WindowDriver, click_place, places, playerctl, playerctl_reaches,  # noqa: E402
                           renderer_found_with_companion)

program, log_path, track = sys.argv[1:4]
driver = WindowDriver(log_path)
QUESTION = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")


def session(window):
    client, popups = renderer_found_with_companion(driver, window, log_path, "firewall-phone", "U")
    mark = len(driver.terminal())
    seen = len(popups)
    playerctl("play")
    started = driver.logged(r"UPnP Received new transport state PLAYING|Popup buttons \(The volume is very high\)", mark, 30)
    if started and "volume" in started.group(0):
        asked = QUESTION.search(driver.terminal(), mark)
        answer = places(asked.group(0)).get("popupButton1") if asked else None
        if answer:
            click_place(window, answer)
    print("renderer playing", bool(driver.logged(r"UPnP Received new transport state PLAYING", mark, 30)))
    # The renderer has ten seconds to ask for its audio; then the user is told.
    event = until(lambda: next((p for p in popups[seen:] if p.get("event") == "show" and
                                "firewall" in p.get("text", "")), None), 30)
    print("event title", event.get("title") if event else None)
    print("event text", event.get("text") if event else None)
    shown = driver.logged(r"Popup shown over the main window: ([^\n]+)\n", mark, 5)
    print("window popup", shown.group(1) if shown else None)
    print("mpris after", playerctl_reaches("Stopped", "status", seconds=10) or playerctl("status"))
    if driver.proc.poll() is not None:
        print("the program ended")
        raise SystemExit(1)
    return driver.close_and_finish(window, client.problems)


driver.run_session([program, track], {"problems": []}, session)
