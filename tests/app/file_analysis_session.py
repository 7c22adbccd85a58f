# SPDX-License-Identifier: GPL-3.0-or-later
"""A listener has the playing file analysed, on an X server, as xdotool drives it.

Usage: file_analysis_session.py PROGRAM TERMINAL_FILE TITLE SHOTS_PREFIX FILE
It starts the program with FILE on its command line, presses the transport bar's play button
until the bar shows TITLE, presses Ctrl+, and on the audio tab the analysis button; the mini
player's technical page must open with its start button, which the session presses; then it
waits until the page logs the analysis it shows, keeps a picture of the mini player and ends
the program with SIGTERM. Every wait is for a condition with a bound. Prints one JSON object:
"problems" (empty when all went well), "exit" (the program's status) and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place as click, places, run, window_shot  # noqa: E402

program, terminal_path, title, shots, track = sys.argv[1:6]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)

def session(window):

    # Play, until the bar shows the track.
    bar = driver.last_places("Main window transport:")
    if "playPauseButton" not in bar:
        raise SystemExit(problems.append("no play button: %r" % (bar,)))
    shown_title = r"Transport bar title: " + re.escape(title)
    for _ in range(5):
        click(window, bar["playPauseButton"])
        if driver.logged(shown_title, 0, 20):
            break
    seen["playing"] = bool(driver.logged(shown_title, 0, 1))
    if not seen["playing"]:
        raise SystemExit(problems.append("the track never played"))

    # The audio tab's analysis button, once the page shows it.
    mark = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    audio = driver.logged(r"Settings page tab 0:[^\n]*\n", mark)
    if not audio or "showHdAnalyzerButton" not in places(audio.group(0)):
        raise SystemExit(problems.append("the audio tab shows no analysis button"))
    mark = len(driver.terminal())
    click(window, places(audio.group(0))["showHdAnalyzerButton"])
    page = driver.logged(r"Technical page controls:[^\n]*\n", mark, 30)
    seen["mini_player"] = bool(page)
    if not page or "startHdAnalysisButton" not in places(page.group(0)):
        raise SystemExit(problems.append("the analysis button opened no technical page: %r" % (page and page.group(0),)))
    # The mini player is the program's one window now.
    shown = until(lambda: [w for w in x_windows.shown_windows(pid=str(driver.proc.pid))
                           if w != window], 30)
    if not shown:
        raise SystemExit(problems.append("the mini player never mapped"))
    mini_window = shown[0]
    mark = len(driver.terminal())
    click(mini_window, places(page.group(0))["startHdAnalysisButton"])
    result = driver.logged(r"File analysis shown: ([^\n]*)\n", mark, 120)
    seen["analysis"] = result.group(1) if result else None
    if not result:
        problems.append("the page never showed an analysis")
    window_shot(mini_window, shots + "-mini-player.png")
    # Ended as a session's end ends it.
    return driver.finish(wait=False)


driver.run_session([program, track], summary, session)
