# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window closed while a step of the
start is held. PLACE "check" holds the library file's check from its start
(CORVELANE_HOLD_START_CHECK names the pipe); "walk", "scan", "write" and "sweep" hold the start's
folder synchronisation there (CORVELANE_HOLD_START_SYNC is "PLACE:PIPE"). Once the program waits
on the pipe and its window shows, the window is closed as its close button does; the step is let
go once the program's output holds LET_GO (or the program has ended). With SEARCH (not "-"),
the text is typed into the header's search field first and the window closed once the global
search has begun.

Usage: quit_held_session.py PROGRAM LOG PLACE LET_GO HOLD_PIPE SEARCH
Prints "running at the let-go: yes|no" and the summary with the program's exit status; nothing
here waits on the clock but for a state the program shows, with a bound."""
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from held_step import HeldStep  # noqa: E402
from window_driver import WindowDriver, centre, click, until, xdotool  # noqa: E402

program, log_path, place, let_go_at, hold_pipe, search = sys.argv[1:7]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
held = HeldStep(hold_pipe)
held.let_go_when_ended(driver)


def hold_where_the_program_waits():
    """The pipe held once the program reads it; true too once the program has ended."""
    return held.take() or driver.proc.poll() is not None


def let_go():
    try:
        held.let_go()
    except OSError:
        pass


def body(window):
    if not until(hold_where_the_program_waits, 120) or not held.taken():
        raise SystemExit(problems.append("the start never came to the held %s" % place))
    if search != "-":
        header = driver.logged(r"Main window header:[^\n]* searchField (\d+,\d+ \d+x\d+);")
        if not header:
            raise SystemExit(problems.append("no search field in the header"))
        typing = len(driver.terminal())
        click(window, centre(header.group(1)))
        xdotool("type", "--delay", "40", search)
        if not driver.logged(r'Search results for "%s"' % re.escape(search), typing):
            raise SystemExit(problems.append("the search for %s never began" % search))
    x_windows.close(window)
    driver.logged(re.escape(let_go_at), 0, 120)
    print("running at the let-go:", "yes" if driver.proc.poll() is None else "no")
    let_go()
    status = driver.finish()
    if status is None:
        problems.append("the program did not end after its window closed")
    return status


def ended_from_outside(number, frame):
    raise SystemExit(problems.append("the session was ended from outside"))


signal.signal(signal.SIGTERM, ended_from_outside)
if place == "check":
    os.environ["CORVELANE_HOLD_START_CHECK"] = hold_pipe
else:
    os.environ["CORVELANE_HOLD_START_SYNC"] = place + ":" + hold_pipe
try:
    os.mkfifo(hold_pipe, 0o600)
    driver.run_session([program], summary, body)
finally:
    # A program still waiting on the pipe is let go, whatever happened above.
    let_go()
