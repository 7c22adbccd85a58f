# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a terminal (a pseudo-terminal here) with a network renderer as its output:
once the renderer is found, play is pressed the way a media key presses it, the question
about the renderer's high volume is answered "Play anyway" on the terminal, and the program
runs until the renderer wrote `bytes` bytes of samples. Prints one JSON line."""

import json
import os
import pty
import select
import signal
import subprocess
import sys
import time

program, log_path, capture, wanted = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
files = sys.argv[5:]

pid, fd = pty.fork()
if pid == 0:
    os.execv(program, [program] + files)

out = b""


def read(wait):
    global out
    if not select.select([fd], [], [], wait)[0]:
        return False
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        return False
    out += chunk
    return bool(chunk)


def log():
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def captured():
    try:
        return max(0, os.path.getsize(capture) - 44)
    except OSError:
        return 0


def until(done, seconds):
    end = time.monotonic() + seconds
    while not done() and time.monotonic() < end:
        read(0.1)
    return done()


# The log line that says the renderer was found ("UPnP Device added" unless told).
found_line = os.environ.get("CORVELANE_TEST_FOUND_LINE", "UPnP Device added")
found = until(lambda: found_line in log(), 60)
asked = 0
pressed = 0
while found and captured() == 0 and pressed < 20:
    # Play is refused until the renderer is open; the question comes once it is.
    subprocess.run(["playerctl", "-p", "corvelane", "play"], stderr=subprocess.DEVNULL, check=False)
    pressed += 1
    seen = out.count(b"Play anyway")
    if until(lambda: out.count(b"Play anyway") > seen or captured() > 0, 5) and out.count(b"Play anyway") > seen:
        asked += 1
        os.write(fd, b"2\n")
        until(lambda: captured() > 0, 20)
played = until(lambda: captured() >= wanted, 90)
os.kill(pid, signal.SIGTERM)
while read(30):
    pass
_, status = os.waitpid(pid, 0)
print(json.dumps({"found": found, "asked": asked, "pressed": pressed, "played": played,
                  "status": os.waitstatus_to_exitcode(status)}))
