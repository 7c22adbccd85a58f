# SPDX-License-Identifier: GPL-3.0-or-later
"""The player's own volume on a device with no mixer, in the window, as a listener meets it.

Usage: volume_session.py PROGRAM TERMINAL_FILE TRACK DEVICE_FILE SHOTS_PREFIX
The program starts with no file; the volume controls of the transport bar are hidden, for
nothing could change the level. A second copy hands TRACK over and it plays to the device (an
ALSA "file" device writing DEVICE_FILE); the desktop's stop stops it. With the device closed,
every options panel of the settings page's audio tab opens without the lock popup; in the
software-volume panel the box that turns the software volume on shows the volume controls.
The desktop's play starts the track again; `playerctl volume 0.5` and then one wheel click away
from the user over the volume slider each change the level, and the slider follows each.
Prints one JSON object: "problems" (empty when all went well), "exit" (the program's status),
and "seen": among them "marks", the device file's size at each step, for the test to compare
the samples written between them with the gains that were set.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient  # noqa: E402
from window_driver import (DeviceMarks, WindowDriver, click_place, click_screen, places, playerctl,  # noqa: E402
                           playerctl_reaches, run, wheel_up_over_volume_slider, window_shot)

program, terminal_path, track, device_file, shots = sys.argv[1:6]
summary = {"problems": [], "seen": {"marks": {}}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
device = DeviceMarks(device_file, seen["marks"])
# A second of the device's stereo 32-bit float samples.
SECOND = 44100 * 8
# What each level plays for before the next change: the test asks a second and more of each,
# and every stretch is played in real time.
STRETCH = SECOND * 5 // 4
# The software-volume panel last: the box it turns on lengthens its stage's text, and the rows
# below move.
GEARS = ["computerSettingsOpenButton", "loadingOpenButton", "processingOpenButton", "upsamplingOpenButton",
         "volumeLevellingOpenButton", "dacVolumeControlOpenButton", "dacInputOpenButton", "volumeControlOpenButton"]


def status_is(value, seconds=60):
    return playerctl_reaches(value, "status", seconds=seconds)


def lock_popup(after):
    return re.search(r"Popup buttons \(Audio settings locked\)", driver.terminal()[after:])


def tab_places(index, after):
    match = driver.logged(r"Settings page tab %d:[^\n]*\n" % index, after)
    return places(match.group(0)) if match else None


def open_audio_tab(window, after):
    """The audio tab's places, once the page says it shows it."""
    for _ in range(3):
        shown = tab_places(0, after)
        if shown:
            return shown
        tabs = driver.last_places("Settings page tab")
        if "tab0" in tabs:
            click_place(window, tabs["tab0"])
    return None


def gear_in_view(window, gear):
    """The gear's place, scrolling the page down with the wheel until the page shows it."""
    for _ in range(30):
        audio = driver.last_places("Settings page tab 0:")
        if gear in audio and audio[gear][1] + audio[gear][3] < 990:
            return audio[gear]
        anchor = audio.get("tab0", (260, 68, 62, 27))
        after = len(driver.terminal())
        run("xdotool", "mousemove", "--window", window, str(anchor[0] + 200), "600", "click", "5")
        driver.logged(r"Settings page tab 0:[^\n]*\n", after, 5)
    return None


def open_panel(window, gear):
    """Clicks a stage's gear; the panel's places once it opens, or None (then a lock popup
    would have been logged first: the page answers a click in order)."""
    place = gear_in_view(window, gear)
    if not place:
        problems.append("%s never came into view" % gear)
        return None
    after = len(driver.terminal())
    click_place(window, place)
    match = driver.logged(r"Audio options panel:[^\n]*\n", after, 30)
    if lock_popup(after):
        problems.append("the lock popup showed for %s" % gear)
    return places(match.group(0)) if match else None


def close_panel(panel):
    if panel and "settingsPopupCloseButton" in panel:
        click_screen(panel["settingsPopupCloseButton"])


def body(window):
    # Nothing can change the level yet: the bar shows no volume control.
    hidden = driver.logged(r"Volume controls hidden in transportBar\n")
    shown_early = driver.logged(r"Volume controls shown in transportBar\n", hidden.end() if hidden else 0, 1)
    seen["hidden_at_start"] = bool(hidden) and not shown_early
    if not seen["hidden_at_start"]:
        problems.append("the volume controls showed at the start")
    window_shot(window, shots + "-start.png")

    # One play to the device, then the desktop's stop.
    handed = subprocess.run([program, track], capture_output=True, timeout=120)
    seen["handed"] = handed.returncode
    if not status_is("Playing"):
        problems.append("the handed-over file never played")
        raise SystemExit
    if not device.grown_by(0, SECOND):
        problems.append("no sound reached the device")
    run("playerctl", "-p", "corvelane", "stop")
    if not status_is("Stopped"):
        problems.append("the stop never showed")

    # The settings page's audio tab: each options panel opens without the lock popup.
    after = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    audio = open_audio_tab(window, after)
    if not audio:
        problems.append("the settings page showed no audio tab")
        raise SystemExit
    # A companion reads the software volume off, as the page shows it.
    port = driver.logged(r"Remote started on port (\d+)")
    companion = RemoteClient(port.group(1), terminal_path) if port else None
    if not companion or not companion.pair_and_login("volume-xvfb", "Phone"):
        problems.append("no companion: %r" % (companion.problems if companion else None,))
        raise SystemExit
    seen["companion_before"] = companion.curl("GET", "/settings/parameter/audioSwVolume")
    run("xdotool", "windowactivate", "--sync", window)
    opened = []
    for gear in GEARS:
        if gear == "dacVolumeControlOpenButton":
            # A device without a mixer has no volume of its own to set: its gear stays locked,
            # and a click shows nothing at all (checked with the next panel's click).
            after = len(driver.terminal())
            place = gear_in_view(window, gear)
            if place:
                click_place(window, place)
            continue
        panel = open_panel(window, gear)
        if not panel:
            problems.append("%s opened no panel" % gear)
            continue
        opened.append(gear)
        if gear == "volumeControlOpenButton":
            window_shot("root", shots + "-software-volume-panel.png")
            if "volumeUseSwButton" not in panel:
                problems.append("the software-volume panel has no box: %r" % (panel,))
            else:
                # The box itself sits at the row's left end; the rest of the row is no target.
                x, y, w, h = panel["volumeUseSwButton"]
                after = len(driver.terminal())
                run("xdotool", "mousemove", str(x + min(w, h) // 2 + 1), str(y + h // 2), "click", "1")
                seen["box_changed"] = bool(driver.logged(r"Audio setting changed on the page: volumeUseSwButton 1\n",
                                                         after, 30))
                seen["shown_after_box"] = bool(driver.logged(r"Volume controls shown in transportBar\n", after, 30))
                if not seen["shown_after_box"]:
                    problems.append("the software volume on did not show the volume controls")
                # The companion reads it on, and may set it itself (refused before, for want
                # of a volume control).
                seen["companion_after"] = companion.curl("GET", "/settings/parameter/audioSwVolume")
                seen["companion_set"] = companion.curl("POST", "/settings/parameter/audioSwVolume",
                                                       form={"value": "1"})[0]
        close_panel(panel)
    seen["panels"] = opened
    if lock_popup(0):
        problems.append("the lock popup showed")
    window_shot(window, shots + "-controls-shown.png")

    # Played again, at the level the last run stored; then the desktop's level and the wheel.
    device.mark("second_play")
    run("playerctl", "-p", "corvelane", "play")
    if not status_is("Playing") or not device.grown_by(seen["marks"]["second_play"], STRETCH):
        problems.append("the second play gave no sound")
        raise SystemExit
    seen["volume_second"] = playerctl("volume")
    device.mark("before_half")
    after = len(driver.terminal())
    run("playerctl", "-p", "corvelane", "volume", "0.5")
    seen["volume_half"] = playerctl_reaches("0.500000", "volume", seconds=30) and playerctl("volume")
    seen["slider_half"] = bool(driver.logged(r"Volume slider in transportBar: 0\.5000 0\.5000\n", after, 30))
    device.mark("half")
    device.grown_by(seen["marks"]["half"], STRETCH)
    device.mark("before_wheel")
    wheeled = wheel_up_over_volume_slider(driver, window, problems)
    if not wheeled:
        raise SystemExit
    seen["volume_wheel"], seen["slider_wheel"] = wheeled
    device.mark("wheel")
    device.grown_by(seen["marks"]["wheel"], STRETCH)
    device.mark("end")
    window_shot(window, shots + "-wheel.png")
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, body)
