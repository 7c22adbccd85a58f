# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the window started on a library whose music folder
holds a folder the program may not enter. The superuser may enter any folder: this session
gives up the two capabilities that let it (its children, the program among them, are held to a
folder's permissions as any user's program is) before it starts the program, which reads its
folders at its start. The notice naming the folder shows in the main window, and a reader finds
it on the accessibility tree as a dialog whose words name the folder, say what happened and
what to do; Return answers it, and the program is quit.

Usage: unread_folder_window_session.py PROGRAM LOG FOLDER SHOTS
Prints "notice WORDS" (or "no notice"), "notice inside the window yes" or "... no: PLACES",
"answered yes" or "answered no", then "done". Nothing here waits on the clock but for an event
the program logs or a state the tree shows, with a bound."""
import ctypes
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import SHOWING, Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, folder, shots = sys.argv[1:5]
w.setup(program, log_path, "", shots)
TITLE = "A music folder cannot be read"
PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH = 24, 1, 2


def notice(tree):
    """(words, the dialog's place, the main window's place) of the shown notice, or None."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if not main:
        return None
    for top, _ in tree.windows():
        for entry in tree.walk(top, lazy=True, shown_only=True):
            if entry.role in ("dialog", "alert") and entry.name == TITLE and entry.shown():
                words = str(entry.node.call_property("Accessible", "Description") or "")
                states = entry.node.call("Accessible.GetState")
                if words and states and int(states[0]) & (1 << SHOWING):
                    return words, entry.extents, main.extents()
    return None


libc = ctypes.CDLL(None, use_errno=True)
for capability in (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH):
    if libc.prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0:
        print("the capability %d could not be given up" % capability)
        sys.exit(1)
# The fault holds for the program as it does for any user's program: a child may not list it.
if os.path.isdir(folder) and subprocess.run(["ls", folder], capture_output=True, check=False).returncode == 0:
    print("the folder can be entered")
    sys.exit(1)

open(log_path, "w").close()
mark = 0
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    if not window or not tree.connect():
        print("window missing")
        sys.exit(1)
    found = until(lambda: notice(tree), 60)
    if not found:
        print("no notice")
        w.shot("unread-folder-no-notice.png")
        sys.exit(1)
    words, place, main = found
    print("notice", words.replace("\n", " "))
    inside = place and main and main[0] <= place[0] and main[1] <= place[1] \
        and place[0] + place[2] <= main[0] + main[2] and place[1] + place[3] <= main[1] + main[3]
    print("notice inside the window", "yes" if inside else "no: %r in %r" % (place, main))
    w.shot("unread-folder-notice.png")
    w.send_keys(None, "Return")
    print("answered", "yes" if until(lambda: notice(tree) is None, 30) else "no")
    print("done")
finally:
    w.stop(run)
