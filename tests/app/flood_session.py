# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a terminal with a network renderer as its output, flooded while it plays:
once the renderer writes samples, 1,100 idle connections are held open on the remote port and
64 addresses x 20 slow request heads on the served-file port, each one closed by the program
opened again at the next top-up, until the renderer has written `bytes` bytes. Then the flood
ends and the remote port must still answer /version.

Usage: flood_session.py PROGRAM LOG CAPTURE BYTES FILE...
Prints one JSON line."""

import json
import os
import pty
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import time
import urllib.request

program, log_path, capture, wanted = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
files = sys.argv[5:]

# The flood holds some 2,400 sockets of its own.
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))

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


ended = None


def alive():
    """False once the program ended; its wait status is then kept in `ended`."""
    global ended
    if ended is None:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            ended = status
    return ended is None


def until(done, seconds):
    end = time.monotonic() + seconds
    while not done() and time.monotonic() < end:
        read(0.1)
    return done()


def found(pattern):
    match = re.search(pattern, log())
    return match.group(1) if match else None


ready = until(lambda: "UPnP Device added" in log() and found(r"Remote started on port ([0-9]+)")
              and found(r"UPnP web server started on ([0-9.]+:[0-9]+)"), 60)
remote_port = int(found(r"Remote started on port ([0-9]+)") or 0)
served = found(r"UPnP web server started on ([0-9.]+:[0-9]+)") or ":0"
served_host, served_port = served.rsplit(":", 1)
pressed = 0
while ready and captured() == 0 and pressed < 20:
    subprocess.run(["playerctl", "-p", "corvelane", "play"], stderr=subprocess.DEVNULL, check=False)
    pressed += 1
    seen = out.count(b"Play anyway")
    if until(lambda: out.count(b"Play anyway") > seen or captured() > 0, 5) and out.count(b"Play anyway") > seen:
        os.write(fd, b"2\n")
        until(lambda: captured() > 0, 20)
playing = captured() > 0


class Flood:
    """Connections that send nothing (or a request head that never ends), kept at `count`:
    one the program closes is opened again at the next top-up."""

    def __init__(self, host, port, sources, count, head):
        self.target = (host, port)
        self.sources = sources
        self.count = count
        self.head = head
        self.open = {}
        self.sent = set()
        self.opened = 0
        self.next = 0

    def top_up(self):
        while len(self.open) < self.count:
            source = self.sources[self.next % len(self.sources)]
            self.next += 1
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.bind((source, 0))
                s.connect_ex(self.target)
            except OSError:
                s.close()
                return
            self.open[s.fileno()] = s
            self.opened += 1

    def drain(self):
        """Closes the sockets the program closed; a head goes out once its socket connected.
        Polled, not selected: the flood's own descriptors pass 1024."""
        if not self.open:
            return
        poller = select.poll()
        for number, s in self.open.items():
            poller.register(number, select.POLLIN | (0 if number in self.sent else select.POLLOUT))
        for number, events in poller.poll(0):
            s = self.open.get(number)
            if s is None:
                continue
            if events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                self.open.pop(number).close()
                self.sent.discard(number)
                continue
            if events & select.POLLOUT:
                try:
                    if self.head:
                        s.send(self.head)
                except OSError:
                    pass
                self.sent.add(number)

    def close(self):
        for s in self.open.values():
            s.close()
        self.open.clear()
        self.sent.clear()


floods = []
if playing:
    floods = [Flood("127.0.0.1", remote_port, ["127.0.0.1"], 1100, b""),
              Flood(served_host, int(served_port), ["127.0.1.%d" % n for n in range(1, 65)], 64 * 20,
                    b"GET /corvelane/x.wav HTTP/1.1\r\nHost: x\r\n")]
    # Topped up twice a second, drained every 50 ms: a connection over a cap is refused as
    # often as it comes back, and coming back at once (20 times a second) held no more of
    # them open, only cost some 100,000 connects in the kernel on both sides.
    top_up_at = 0.0
    while alive() and captured() < wanted:
        topping_up = time.monotonic() >= top_up_at
        if topping_up:
            top_up_at = time.monotonic() + 0.5
        for flood in floods:
            if topping_up:
                flood.top_up()
            flood.drain()
        read(0.05)
for flood in floods:
    flood.close()
played = captured() >= wanted
survived = alive()
answered = 0
if survived:
    # The flood's last connections are closed from here; the program's own time-out is not
    # waited for.
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/version" % remote_port, timeout=30) as reply:
            answered = reply.status
    except Exception as error:  # noqa: BLE001
        answered = getattr(error, "code", 0)
    os.kill(pid, signal.SIGTERM)
while read(30):
    pass
status = ended if ended is not None else os.waitpid(pid, 0)[1]
print(json.dumps({"ready": bool(ready), "playing": playing, "played": played, "survived": survived,
                  "answered": answered, "opened": [flood.opened for flood in floods],
                  "status": os.waitstatus_to_exitcode(status)}))
