# SPDX-License-Identifier: GPL-3.0-or-later
"""A start that asks first, in the window: the program opened with a file while its own volume
is at full level asks whether to play that loud, as a window alert; its play button starts the
file. With "quiet" last, the stored level is below the loud one: the file plays at once and
nothing is asked. With "outside LEVEL" last, the desktop sets LEVEL while the question shows:
below the loud level the question goes and the file plays unasked; above it the question
stays, and its play button starts the file.
Usage: loud_question_session.py PROGRAM TERMINAL_FILE TRACK DEVICE_FILE SHOT [quiet | outside LEVEL]
Prints one JSON object: "problems" (empty when all went well), "exit" and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from window_driver import (WindowDriver, click_place, playerctl_reaches, playing_with_sound, run, until,  # noqa: E402
                           window_shot)

program, terminal_path, track, device_file, shot = sys.argv[1:6]
quiet = sys.argv[6:7] == ["quiet"]
outside = sys.argv[7] if sys.argv[6:7] == ["outside"] else None
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
driver = WindowDriver(terminal_path)
driver.start([program, track])
status = None
try:
    if not driver.logged("Main window shown"):
        raise SystemExit(problems.append("the window never showed"))
    window = until(lambda: x_windows.shown_windows("^Corvelane Forge$"))
    if not window:
        raise SystemExit(problems.append("no window"))
    window = window[0]
    if quiet:
        playing = playerctl_reaches("Playing", "status", seconds=30)
        summary["seen"]["playing"] = bool(playing)
        # Two seconds of the file reached the device (44.1 kHz, two channels, 32-bit samples).
        summary["seen"]["sound"] = bool(until(lambda: os.path.exists(device_file) and
                                              os.path.getsize(device_file) > 2 * 44100 * 2 * 4, 30))
        summary["seen"]["asked"] = "The volume is very high" in driver.terminal()
        window_shot(window, shot)
        status = driver.close_and_finish(window, problems)
        raise SystemExit
    question = driver.logged(r"Popup buttons \(The volume is very high\):[^\n]* popupButton1 (\d+),(\d+) (\d+)x(\d+);")
    summary["seen"]["asked_in_window"] = bool(question) and "Popup shown over the main window: The volume is very high" \
        in driver.terminal()
    if not question:
        raise SystemExit(problems.append("the loud start asked nothing in the window"))
    window_shot(window, shot)
    if outside:
        run("playerctl", "-p", "corvelane", "volume", outside)
        summary["seen"]["volume"] = playerctl_reaches(lambda level: level.startswith(outside[:4]), "volume",
                                                      seconds=30) and outside
        if float(outside) <= 0.9:
            summary["seen"]["playing"], summary["seen"]["sound"] = playing_with_sound(device_file)
            summary["seen"]["withdrawn"] = "Popup withdrawn: The volume is very high" in driver.terminal()
            status = driver.close_and_finish(window, problems)
            raise SystemExit
        # Still loud: the question is still there and still takes its answer.
        summary["seen"]["asking"] = "Popup withdrawn" not in driver.terminal() and \
            "Popup answered" not in driver.terminal()[question.end():]
    click_place(window, tuple(int(v) for v in question.groups()))
    summary["seen"]["answered"] = bool(driver.logged(r"Popup answered in the main window", question.end(), 30))
    summary["seen"]["playing"], summary["seen"]["sound"] = playing_with_sound(device_file)
    if not summary["seen"]["playing"] or not summary["seen"]["sound"]:
        problems.append("the answer did not start the file")
    status = driver.close_and_finish(window, problems)
except SystemExit:
    pass
finally:
    if status is None:
        driver.finish(wait=False)
summary["exit"] = status
print(__import__("json").dumps(summary))
