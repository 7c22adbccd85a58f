# SPDX-License-Identifier: GPL-3.0-or-later
"""A renderer that refuses every format the program could send it, chosen as the output: Play
pressed three times, each press answered by the refusal's popup (shown, queued or found
shown) and stopped before the next. The popups that say why must be one, however often Play is pressed: the log's
"Popup shown over the main window" and "Popup waits for the one shown" lines are counted
by their titles.

Usage: renderer_refusing_session.py PROGRAM LOG
Prints "name value" lines for the test to check."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_driver import WindowDriver, playerctl_reaches, run  # noqa: E402

program, log_path, track = sys.argv[1:4]
driver = WindowDriver(log_path)
POPUP = re.compile(r"Popup (?:shown over the main window|waits for the one shown): ([^\n]*)\n")


def session(window):
    if not driver.logged(r"UPnP Device added", 0, 90):
        print("the renderer was never found")
        raise SystemExit(1)
    # The file given on the command line may have started on the local device before the
    # renderer was found.
    run("playerctl", "-p", "corvelane", "stop")
    playerctl_reaches("Stopped", "status", seconds=20)
    for press in range(3):
        mark = len(driver.terminal())
        run("playerctl", "-p", "corvelane", "play")
        # Each press meets the refusal again: its popup is shown, queued or found shown.
        print("press", press, bool(driver.logged(r"Popup (?:shown over the main window|waits for the one shown|already "
                                                 r"shown): Audio device error", mark, 30)))
        # Whatever the press then started on the local device is stopped before the next.
        run("playerctl", "-p", "corvelane", "stop")
        playerctl_reaches("Stopped", "status", seconds=20)
    titles = POPUP.findall(driver.terminal())
    print("popups", titles)
    for title in sorted(set(titles)):
        print("popup %s %d" % (title, titles.count(title)))
    return driver.finish(wait=False)


# The debug-logs notice is left alone: the refusal's popup takes its place as the renderer is
# found, so a click at the notice's button could answer the refusal before any press.
driver.run_session([program, track], {"problems": []}, session, answer=False)
