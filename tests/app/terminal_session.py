# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a terminal (a pseudo-terminal here), answered as a person at the keyboard
answers it: for each step, wait until the output holds its text, then type its line. After
the last step, wait for the final text, stop the program with SIGTERM and let it end.
Nothing waits on the clock but for a condition, with a bound.

Usage: terminal_session.py PROGRAM STEPS_JSON FINAL_TEXT
STEPS_JSON: [{"until": "text", "send": "1"}, ...]
Prints "step N seen" for each step reached, "final seen" or "final missing", "status N",
then the whole output after a line "--- output".
"""
import json
import os
import pty
import select
import signal
import sys

program, steps, final = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
pid, fd = pty.fork()
if pid == 0:
    os.execv(program, [program])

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


def wait_for(text, start):
    """Output from `start` on holds `text`; False when the program ends or is silent for 60 s."""
    wanted = text.encode()
    while wanted not in out[start:]:
        if not read(60):
            return False
    return True


reported = []
position = 0
for number, step in enumerate(steps):
    if not wait_for(step["until"], position):
        break
    reported.append("step %d seen" % number)
    position = out.index(step["until"].encode(), position) + len(step["until"].encode())
    # The prompt follows the question: the line is typed once the program asks for it.
    if not wait_for("Your choice", position):
        break
    position = out.index(b"Your choice", position)
    os.write(fd, (step["send"] + "\n").encode())
else:
    reported.append("final seen" if wait_for(final, position) else "final missing")

os.kill(pid, signal.SIGTERM)
while read(60):
    pass
_, status = os.waitpid(pid, 0)
for line in reported:
    print(line)
print("status %d" % os.waitstatus_to_exitcode(status))
print("--- output")
sys.stdout.write(out.decode("utf-8", "replace"))
