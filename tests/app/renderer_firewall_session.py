# SPDX-License-Identifier: GPL-3.0-or-later
"""A renderer that takes the address it is told to play and never asks for the audio, as one
behind a firewall does: Play is pressed on it (the loud-volume question answered "Play
anyway"), and the user must be told, in the window's popup and in the companion app's popup
event, that a firewall may block it; playback stops, and the desktop and the companion app are
offered Play and no seek. Every wait is for a logged line, an event
or a state, with a bound.

Usage: renderer_firewall_session.py PROGRAM LOG TRACK
Prints "name value" lines for the test to check."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import events_in_background, until  # noqa: E402
from window_driver import (WindowDriver, click_place, places, player_property, playerctl,  # noqa: E402
                           playerctl_reaches, renderer_found_with_companion)

program, log_path, track = sys.argv[1:4]
driver = WindowDriver(log_path)
QUESTION = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")


def session(window):
    client, popups = renderer_found_with_companion(driver, window, log_path, "firewall-phone", "U")
    statuses = events_in_background(client.port, client.token, "S")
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
    # The controls once stopped, as the desktop and the companion app are offered them: a loop
    # mode set after the stop is told with the controls as they stand then.
    print("mpris can play after", bool(player_property("CanPlay")), "can seek", bool(player_property("CanSeek")))
    seen_statuses = len(statuses) if statuses is not None else 0
    playerctl("loop", "Playlist")
    told = until(lambda: next((e for e in (statuses or [])[seen_statuses:] if e.get("loopMode") == "all"), None), 30)
    print("companion after", told.get("playStatus") if told else None,
          " ".join(told.get("allowedActions", [])) if told else None)
    if driver.proc.poll() is not None:
        print("the program ended")
        raise SystemExit(1)
    return driver.close_and_finish(window, client.problems)


driver.run_session([program, track], {"problems": []}, session)
