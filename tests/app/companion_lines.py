# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app that pairs with a program started without windows and writes each info line
the program sends it, one a line, to OUT as it comes: without windows, that is where the
program's words land. "ready" is written first, once the event channel is taken; the script
ends when the program closes the channel.

Usage: companion_lines.py LOG TERMINAL_FILE OUT
LOG is the program's log, read only for the port its remote listens on."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from event_socket import EventSocket  # noqa: E402
from remote_client import RemoteClient, until  # noqa: E402

log_path, terminal_path, out_path = sys.argv[1:4]


def read_log():
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


out = open(out_path, "a", encoding="utf-8", buffering=1)
port = until(lambda: re.findall(r"Remote started on port ([0-9]+)", read_log()), 60)
client = RemoteClient(port[-1] if port else None, terminal_path)
if not client.port or not client.pair_and_login("media-controls-phone", "Phone"):
    out.write("problems %s\n" % "; ".join(client.problems or ["the remote never started"]))
    sys.exit(1)


def arrived(frame):
    if isinstance(frame, str) and frame.startswith("L"):
        event = json.loads(frame[1:])
        if event.get("event") == "infoline":
            out.write("line %s\n" % event.get("text"))


channel = EventSocket(client.port, client.token, on_frame=arrived)
channel.__enter__()
out.write("ready\n")
channel.wait_closed()
