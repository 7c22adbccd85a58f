# SPDX-License-Identifier: GPL-3.0-or-later
"""Playlists as files, as a user hands them to the program: the M3U files named on the command
line play their tracks in the playlists' order; a file whose name is Latin-1 and another M3U handed
to the running copy by a second one play in turn; File > Import Playlist reads a third M3U into
a library playlist through the open dialog.

Usage: playlist_files_session.py PROGRAM LOG LIST EXPECTED NAMED NAMED_EXPECTED HANDED
       HANDED_EXPECTED IMPORTED DEVICE_FILE [MORE_LIST...]
MORE_LIST: further playlists named on the command line after LIST.
Each EXPECTED file holds the samples the device must receive for what was handed over. Prints
one JSON object: "problems" (empty when all went well), "exit" (the program's status) and what
was seen."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import paste_path  # noqa: E402
from window_driver import WindowDriver, run, until  # noqa: E402

(program, terminal_path, listed, expected, named, named_expected, handed, handed_expected, imported,
 device_file) = sys.argv[1:11]
more_lists = sys.argv[11:]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def heard(name, samples_file):
    """Whether the device received the samples of `samples_file`, in one piece."""
    samples = read(samples_file)
    seen[name] = bool(samples) and bool(until(lambda: samples in read(device_file), 60))
    if not seen[name]:
        problems.append("the device never received %s" % name)


def hand_over(name, path):
    given = subprocess.run([program, path], capture_output=True, timeout=120)
    seen[name + "_status"] = given.returncode
    seen[name + "_said"] = given.stderr.decode("utf-8", "replace").strip()


def body(window):
    heard("command_line", expected)
    hand_over("named", named)
    heard("named", named_expected)
    hand_over("handed", handed)
    heard("handed", handed_expected)

    # File > Import Playlist from the keyboard: the open dialog takes the path in its name field.
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "windowfocus", "--sync", window)
    asked = len(driver.terminal())
    run("xdotool", "key", "--delay", "100", "alt+f", "i")
    if not until(lambda: x_windows.shown_windows("^Import Playlist"), 30):
        problems.append("no open dialog")
        raise SystemExit
    if not paste_path(imported, lambda: driver.terminal()[asked:]):
        problems.append("the path never reached the dialog")
        raise SystemExit
    run("xdotool", "key", "Return")
    seen["import_started"] = bool(driver.logged(r"Playlist import started for 1 file\(s\)\n", asked, 30))
    seen["import_ended"] = bool(driver.logged(r"Playlist import ended: 1 file\(s\), 0 entries not found\n", asked, 60))
    return driver.close_and_finish(window, problems)


driver.run_session([program, listed, *more_lists], summary, body)
