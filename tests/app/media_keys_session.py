# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings page's "Use media keys" switch, flipped in the real window while a track plays,
and what the desktop's controls (playerctl, the window's own media keys) then do.

Usage: media_keys_session.py PROGRAM TERMINAL_FILE TRACK SHOTS_PREFIX
The program starts with TRACK and plays it; playerctl pauses it. Ctrl+, opens the settings page,
whose tabs are opened in turn until one shows the switch; a click turns it off. The player then
says it cannot be controlled, and `playerctl play-pause` and the window's play key leave it
paused: the scripting object's position set, queued after them, shows when they had their turn.
A second click turns it on, and play-pause plays again, without a restart.
Prints one JSON object: "problems", "exit" (the program's status) and "seen": what the player
answered at each step.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_driver import (WindowDriver, click_place, player_position, playerctl, playerctl_reaches, run, until,  # noqa: E402
                           window_shot)

program, terminal_path, track, shots = sys.argv[1:5]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
SCRIPTING = ["org.corvelane.Forge", "/org/corvelane/Forge", "org.corvelane.Forge.Scripting"]


def player_property(name):
    return run("gdbus", "call", "--session", "-d", "org.mpris.MediaPlayer2.corvelane", "-o", "/org/mpris/MediaPlayer2",
               "-m", "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", name).stdout.strip()


def status_becomes(value, seconds=30):
    return playerctl_reaches(value, "status", seconds=seconds) and playerctl("status")


def switch_place(window):
    """The switch's place on the tab that has it: the tabs are opened in turn, and that one's
    page is scrolled until the switch shows."""
    for tab in range(8):
        controls = driver.last_places("Settings page tab ")
        if "mediaKeysButton" in (driver.logged(r"Settings page controls of tab %d:[^\n]*\n" % tab, 0, 1) or [""])[0]:
            break
        if "tab%d" % (tab + 1) not in controls:
            return None
        mark = len(driver.terminal())
        click_place(window, controls["tab%d" % (tab + 1)])
        driver.logged(r"Settings page tab %d:" % (tab + 1), mark, 30)
    else:
        return None
    for _ in range(20):
        found = driver.last_places("Settings page tab %d:" % tab).get("mediaKeysButton")
        if found:
            return found
        x, y, w, h = driver.last_places("Settings page tab %d:" % tab)["tab0"]
        mark = len(driver.terminal())
        run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + 300), "click", "5")
        driver.logged(r"Settings page tab %d:" % tab, mark, 5)
    return None


def flip(window, place, can_control):
    click_place(window, place)
    return until(lambda: player_property("CanControl") == can_control, 30) and player_property("CanControl")


def body(window):
    seen["playing"] = status_becomes("Playing", 60)
    run("playerctl", "-p", "corvelane", "pause")
    seen["paused"] = status_becomes("Paused")
    mark = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    if not driver.logged(r"Settings page tab \d+:", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    place = switch_place(window)
    if not place:
        raise SystemExit(problems.append("no tab shows the media keys switch"))
    seen["off"] = flip(window, place, "(<false>,)")
    seen["can_play_off"] = player_property("CanPlay")
    window_shot(window, shots + "-off.png")
    run("playerctl", "-p", "corvelane", "play-pause")
    run("xdotool", "key", "XF86AudioPlay")
    run("busctl", "--user", "set-property", *SCRIPTING, "PlayerPosition", "d", "5")
    seen["position_off"] = until(lambda: player_position().split(".")[0] == "5", 30) and player_position().split(".")[0]
    seen["status_off"] = playerctl("status")
    seen["on"] = flip(window, place, "(<true>,)")
    # The click came after the play key on the display's own stream: the key had its turn.
    seen["status_after_off"] = playerctl("status")
    run("playerctl", "-p", "corvelane", "play-pause")
    seen["status_on"] = status_becomes("Playing")
    run("xdotool", "key", "XF86AudioPlay")
    seen["window_key_on"] = status_becomes("Paused")
    return driver.close_and_finish(window, problems)


driver.run_session([program, track], summary, body)
