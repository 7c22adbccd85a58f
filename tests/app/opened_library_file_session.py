# SPDX-License-Identifier: GPL-3.0-or-later
"""A file of the library opened with the program by its path, as a user opens it from a file
manager: a run without window makes the library and adds the file's folder through the remote;
the next run is given the file's path on its command line and plays it to the device (ALSA's
"file" plugin) until the device holds all its samples; the window closed, the library is read:
the play went to the library's own row of the file, and no second row names the file.

Usage: opened_library_file_session.py PROGRAM LOG LIBRARY FOLDER FILE EXPECTED DEVICE_FILE
EXPECTED holds the samples the device must receive. Prints one JSON object: "problems" (empty
when all went well), "exit" (the program's status) and what was seen, the plays of each row of
the file read once the program has ended ("none" without a row)."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver  # noqa: E402

program, log_path, library, folder, opened, expected, device_file = sys.argv[1:8]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
w.setup(program, log_path, library, os.path.dirname(log_path))
name = os.path.basename(opened)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def rows(source):
    """The library's rows of the file stored as `source` (0 the library's, 2 a file opened on its
    own), as "plays" texts."""
    return w.sqlite("SELECT play_count FROM tracks WHERE source = %d AND location_rel_path LIKE '%%/%s'"
                    % (source, name.replace("'", "''"))).split()


w.first_run()
mark = len(w.log_text())
run = w.start("--headless")
try:
    port = w.wait_logged(r"Remote started on port (\d+)", mark)
    added = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "add_music_folder.py"), port or "0", log_path, folder, "1",
                            "opened-1"], capture_output=True, text=True, check=False)
    seen["added"] = added.returncode == 0
finally:
    w.stop(run)
seen["library_rows_before"] = rows(0)
seen["opened_rows_before"] = rows(2)
if not seen["added"]:
    problems.append("the folder was never added: %s" % (added.stdout.strip() or added.stderr.strip()))
    print(json.dumps(summary))
    raise SystemExit(1)

driver = WindowDriver(log_path)


def body(window):
    samples = read(expected)
    seen["heard"] = bool(samples) and bool(until(lambda: samples in read(device_file), 60))
    if not seen["heard"]:
        problems.append("the device never received the file")
    status = driver.close_and_finish(window, problems)
    # Read once the program has ended: it keeps the library locked while it runs.
    seen["library_rows_after"] = " ".join(rows(0)) or "none"
    seen["opened_rows_after"] = " ".join(rows(2)) or "none"
    return status


driver.run_session([program, opened], summary, body)
