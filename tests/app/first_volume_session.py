# SPDX-License-Identifier: GPL-3.0-or-later
"""The first start on a device with no mixer: the player's own volume stands in for the device's.

Usage: first_volume_session.py PROGRAM TERMINAL_FILE TRACK DEVICE_FILE SHOTS_PREFIX
The program starts with no file and no volume setting ever stored; the transport bar shows its
volume controls at once. `playerctl volume 0.5` is taken before anything plays; a second copy
hands TRACK over and it plays to the device (an ALSA "file" device writing DEVICE_FILE); one
wheel click away from the user over the volume slider raises the level.
Prints one JSON object: "problems" (empty when all went well), "exit" (the program's status),
and "seen": among them "marks", the device file's size at each step, for the test to compare
the samples written between them with the gains that were set.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_driver import (DeviceMarks, WindowDriver, playerctl, playerctl_reaches, run,  # noqa: E402
                           wheel_up_over_volume_slider, window_shot)

program, terminal_path, track, device_file, shots = sys.argv[1:6]
summary = {"problems": [], "seen": {"marks": {}}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
device = DeviceMarks(device_file, seen["marks"])
# A second of the device's stereo 32-bit samples.
SECOND = 44100 * 8


def body(window):
    seen["shown_at_start"] = bool(driver.logged(r"Volume controls shown in transportBar\n", 0, 30))
    if not seen["shown_at_start"]:
        problems.append("the volume controls did not show at the start")
    window_shot(window, shots + "-start.png")

    # The desktop's level, before anything plays.
    after = len(driver.terminal())
    run("playerctl", "-p", "corvelane", "volume", "0.5")
    seen["volume_half"] = playerctl_reaches("0.500000", "volume", seconds=30) and playerctl("volume")
    seen["slider_half"] = bool(driver.logged(r"Volume slider in transportBar: 0\.5000 0\.5000\n", after, 30))

    handed = subprocess.run([program, track], capture_output=True, timeout=120)
    seen["handed"] = handed.returncode
    if not playerctl_reaches("Playing", "status", seconds=60):
        problems.append("the handed-over file never played")
        raise SystemExit
    if not device.grown_by(0, 2 * SECOND):
        problems.append("no sound reached the device")
        raise SystemExit
    device.mark("before_wheel")
    wheeled = wheel_up_over_volume_slider(driver, window, problems)
    if not wheeled:
        raise SystemExit
    seen["volume_wheel"], seen["slider_wheel"] = wheeled
    device.mark("wheel")
    device.grown_by(seen["marks"]["wheel"], 2 * SECOND)
    device.mark("end")
    window_shot(window, shots + "-wheel.png")
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, body)
