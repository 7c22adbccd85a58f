# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program quit with the play-queue page shown,
RUNS times over. A first run without window makes the library; each next run starts with FILES
in its queue, the header's play queue button is clicked where the header logs it, and once the
page shows the program gets SIGTERM, as a closing session sends it. Prints "run N status S"
for each run (S the exit status, negative for the signal that ended it).
Each start at full software volume first asks whether to play that loud; its countdown answers
Cancel after ten seconds, which here is given at once (ten seconds of every run spent waiting).

Usage: quit_queue_session.py PROGRAM LOG LIBRARY SHOTS RUNS FILE...
Nothing here waits on the clock but for a logged line, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
import x_windows  # noqa: E402

program, log_path, library, shots, runs = sys.argv[1:6]
files = sys.argv[6:]
s.setup(program, log_path, library, shots)

LOUD = "The volume is very high"
DEBUG_LOGS = "Debug logs are on"


def first_after(at, pattern):
    """The first match of `pattern` past `at` characters of the log, once it is there."""
    regex = re.compile(pattern)
    return s.until(lambda: regex.search(s.log_text(), at))


SHOWN = r"Popup shown over the main window: ([^\n]*)\n"


def answer_popups(window, mark):
    """Answers the popups over the window with their first button, in the order they show,
    until the loud-volume question (Cancel, as its countdown would) is answered and the
    debug-logs notice is answered or gone: the notice gives way to a question asked while it
    shows, so the question may take its place between the look and the click, and a notice
    answered first is followed by the question. True once both are done with."""
    at = mark
    answered_titles = []
    for _ in range(3):
        shown = first_after(at, SHOWN)
        if not shown or shown.group(1) not in (LOUD, DEBUG_LOGS):
            print("popup", shown.group(1) if shown else "missing")
            return False
        # The popup shown last, should a question already have taken the notice's place.
        shown = list(re.compile(SHOWN).finditer(s.log_text(), shown.start()))[-1]
        title = shown.group(1)
        if title not in (LOUD, DEBUG_LOGS):
            print("popup", title)
            return False
        # The countdown relabels the first button each second and logs its new place.
        button = s.wait_logged(r"Popup buttons \(%s\):[^\n]*? popupButton0 (\d+,\d+ \d+x\d+);" % re.escape(title),
                               shown.end())
        if not button:
            print("no buttons for", title)
            return False
        s.click(window, s.centre(button))
        answered = first_after(shown.end(), r"Popup answered in the main window\n")
        if not answered:
            print("unanswered", title)
            return False
        # The click answered the popup shown last before its answer.
        titles = re.findall(SHOWN, s.log_text()[mark:answered.start()])
        answered_titles.append(titles[-1])
        notice_gone = DEBUG_LOGS in answered_titles or (DEBUG_LOGS in titles and LOUD in titles and
                                                       titles.index(DEBUG_LOGS) < titles.index(LOUD))
        if LOUD in answered_titles and notice_gone:
            return True
        at = answered.end()
    print("popups answered", answered_titles)
    return False


def open_window(mark):
    """The mapped main window and its header's places once its popups were answered."""
    if not s.wait_logged(r"Main window header:", mark):
        print("no main window")
        return None, {}
    window = s.until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", s.logged_after(mark, r"Main window header:[^\n]*") or ""))
    if not window or not answer_popups(window, mark):
        return None, header
    return window, header


s.first_run()
for number in range(int(runs)):
    mark = len(s.log_text())
    process, out = s.start(*files)
    try:
        window, header = open_window(mark)
        shown = None
        if window and "playQueueButton" in header:
            s.click(window, s.centre(header["playQueueButton"]))
            shown = s.wait_logged(r"Page shown: (tracksPlayQueue)", mark)
        print("run", number, "page", shown or "missing")
    finally:
        process.terminate()
        try:
            status = process.wait(timeout=120)
        except Exception:  # noqa: BLE001
            process.kill()
            status = process.wait()
        out.close()
    print("run", number, "status", status)
    sys.stdout.flush()
