# SPDX-License-Identifier: GPL-3.0-or-later
"""The output chooser says that the network renderer stack could not start, as xdotool drives it.

Usage: renderer_stack_error_session.py PROGRAM TERMINAL_FILE SHOTS_PREFIX
It starts the program, waits until the log says the UPnP stack did not start, clicks the
transport bar's output button, and in the chooser looks for the network alert button; it
clicks it, and the popup it opens must show with the title of the network error, which is
answered with its one button. Every wait is for a condition with a bound. Prints one JSON
object: "problems" (empty when all went well), "exit" (the program's status) and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_driver import WindowDriver, click_place as click, click_screen, places, window_shot  # noqa: E402

program, terminal_path, shots = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
TITLE = "The search for network players could not start"


def session(window):
    seen["failed"] = bool(driver.logged(r"UPnP Unable to initialize UPnP stack|UPnP library initialisation failed", 0, 90))
    if not seen["failed"]:
        raise SystemExit(problems.append("the log never said the stack did not start"))
    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        raise SystemExit(problems.append("no output button: %r" % (bar,)))
    mark = len(driver.terminal())
    click(window, bar["dacSelectionButton"])
    line = driver.logged(r"Audio device chooser:[^\n]*\n", mark, 30)
    if not line:
        raise SystemExit(problems.append("the output button opened no chooser"))
    chooser = places(line.group(0))
    seen["alert"] = "networkErrorButton" in chooser
    window_shot("root", shots + "-chooser.png")
    if not seen["alert"]:
        raise SystemExit(problems.append("the chooser shows no network alert: %r" % (sorted(chooser),)))
    mark = len(driver.terminal())
    click_screen(chooser["networkErrorButton"])
    popup = driver.logged(r"Popup buttons \(" + re.escape(TITLE) + r"\):[^\n]*\n", mark, 30)
    seen["popup"] = bool(popup)
    if not popup:
        raise SystemExit(problems.append("the alert opened no popup titled %r" % TITLE))
    window_shot("root", shots + "-popup.png")
    answer = places(popup.group(0)).get("popupButton0")
    if answer:
        mark = len(driver.terminal())
        click(window, answer)
        seen["answered"] = bool(driver.logged(r"Popup answered in the main window", mark, 30))
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
