# SPDX-License-Identifier: GPL-3.0-or-later
"""An assistive technology finds the program on the accessibility bus: under a session bus of
its own (dbus-run-session) the bus's launcher starts when this session asks for its address, as
a screen reader's start would, and the program, already running with its splash and main window
up, joins it.

Usage: accessibility_session.py PROGRAM TERMINAL_FILE
Prints one JSON object: "problems", "exit" (the program's status) and what was seen: the
application's name on the registry and the names of its windows.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import WindowDriver  # noqa: E402

program, terminal_path = sys.argv[1:3]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
ROOT = "/org/a11y/atspi/accessible/root"


def gdbus(*arguments):
    done = subprocess.run(["gdbus", "call", *arguments], capture_output=True, text=True, timeout=30)
    return done.stdout if done.returncode == 0 else ""


def children(address, name, path):
    """(bus name, object path) of each child of an accessible object."""
    reply = gdbus("--address", address, "--dest", name, "--object-path", path,
                  "--method", "org.a11y.atspi.Accessible.GetChildren")
    return re.findall(r"\('([^']+)', objectpath '([^']+)'\)", reply)


def accessible_name(address, name, path):
    reply = gdbus("--address", address, "--dest", name, "--object-path", path,
                  "--method", "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible", "Name")
    found = re.search(r"<'(.*)'>", reply)
    return found.group(1) if found else None


def program_on_registry(address):
    for name, path in children(address, "org.a11y.atspi.Registry", ROOT):
        if accessible_name(address, name, path) == "corvelane-forge":
            return name, path
    return None


def session(window):
    reply = gdbus("--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.a11y.Bus.GetAddress")
    found = re.search(r"\('([^']+)',\)", reply)
    if not found:
        raise SystemExit(problems.append("the accessibility bus gave no address: %r" % reply))
    address = found.group(1)
    application = until(lambda: program_on_registry(address), 60)
    if not application:
        raise SystemExit(problems.append("the program never joined the accessibility registry"))
    seen["application"] = "corvelane-forge"
    windows = until(lambda: [accessible_name(address, *child) for child in children(address, *application)], 60)
    seen["windows"] = windows or []
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
