# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings window's streaming tab as a screen reader finds it, in the real window under an
X server: the words of every label on the tab, and for each Connect button (named
"Connect, <service>") whether it takes a press.

Usage: streaming_rows_session.py PROGRAM TERMINAL_FILE SHOT
It presses Ctrl+, opens the streaming tab where the page last laid it out, walks the main
window's objects on the accessibility bus, keeps a picture and closes the window. Every wait is
for a logged line or a state, with a bound. Prints one JSON object: "problems", "exit",
"labels" (the words of each label) and "connect" ({button name: takes a press})."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import ENABLED, SENSITIVE, Tree  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place, run, window_shot  # noqa: E402

program, terminal_path, shot = sys.argv[1:4]
summary = {"problems": [], "labels": [], "connect": {}}
problems = summary["problems"]
driver = WindowDriver(terminal_path)
LABEL, PUSH_BUTTON = 29, 43
STREAMING_TAB = 2


def states_of(at):
    states = at.call("Accessible.GetState") or []
    return (int(states[0]) | (int(states[1]) << 32)) if len(states) >= 2 else 0


def read(top):
    """The labels' words and the Connect buttons' states under `top`, level by level."""
    labels, connect = [], {}
    level = [top]
    for _ in range(40):
        if not level:
            break
        kids = [kid for at in level for kid in at.children()]
        level = []
        for kid in kids:
            role = kid.call("Accessible.GetRole")
            role = int(role) if role is not None else -1
            name = kid.name() or ""
            if role == LABEL and name:
                labels.append(name)
            elif role == PUSH_BUTTON and name.startswith("Connect, "):
                bits = states_of(kid)
                connect[name] = bool(bits & (1 << ENABLED)) and bool(bits & (1 << SENSITIVE))
            level.append(kid)
    return labels, connect


def session(window):
    tree = Tree()
    top = None
    if tree.connect():
        top = until(lambda: next((w for w, name in tree.windows() if name == "Corvelane Forge"), None), 60)
    if not top:
        raise SystemExit(problems.append("the main window never showed on the accessibility bus"))
    mark = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    if not driver.logged(r"Settings page controls of tab 0:", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    for _ in range(3):
        tabs = driver.last_places("Settings page tab ")
        mark = len(driver.terminal())
        if "tab%d" % STREAMING_TAB in tabs:
            click_place(window, tabs["tab%d" % STREAMING_TAB])
        if driver.logged(r"Settings page controls of tab %d:" % STREAMING_TAB, mark, 20):
            break
    else:
        raise SystemExit(problems.append("the streaming tab never opened"))
    # The rows are filled from the services' states: read once every service's button is there.
    wanted = ("Connect, Qobuz", "Connect, TIDAL", "Connect, HRA-Streaming", "Connect, Last.fm")
    found = until(lambda: (lambda r: r if all(n in r[1] for n in wanted) else None)(read(top)), 30)
    if not found:
        found = read(top)
        problems.append("the streaming tab shows no Connect button of each service: %r" % sorted(found[1]))
    summary["labels"], summary["connect"] = found
    window_shot(window, shot)
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
