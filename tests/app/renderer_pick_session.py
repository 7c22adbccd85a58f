# SPDX-License-Identifier: GPL-3.0-or-later
"""A new user on a machine without a sound card: the program runs on a (pseudo-)terminal with
two files on its command line; a companion app pairs, lists the renderers, picks the one named
RENDERER_UID the way its device list does, with a maximum PCM rate of 96 kHz; play is pressed
the way a media key presses it, the loud-volume question is answered "Play anyway" on the
terminal, and the program runs until the renderer wrote `bytes` bytes of samples. A pause from
the desktop must then pause the renderer itself. The program quits, starts again with no
file, and the same client logs in again: the renderer must be the device in use, with its
96 kHz limit and no rate above it; with the track repeating, play, then a pause from the
desktop must pause the renderer itself. Prints one JSON line.

Usage: renderer_pick_session.py PROGRAM LOG CAPTURE BYTES TERMINAL RENDERER_UID RENDERER_CONTROL FILE...
RENDERER_CONTROL is the address of the renderer's AVTransport control."""

import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient  # noqa: E402

program, log_path, capture, wanted, terminal_path, renderer_uid, control = sys.argv[1:8]
wanted = int(wanted)
files = sys.argv[8:]
summary = {"problems": []}


def until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return None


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


class Terminal:
    """The program on a pseudo-terminal; what it prints goes to TERMINAL, and each loud-volume
    question is answered "Play anyway"."""

    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(argv[0], argv)
        self.out = b""
        self.asked = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        with open(terminal_path, "ab") as sink:
            while True:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                self.out += chunk
                sink.write(chunk)
                sink.flush()
                if self.out.count(b"Play anyway") > self.asked:
                    self.asked += 1
                    os.write(self.fd, b"2\n")

    def quit(self):
        os.kill(self.pid, signal.SIGTERM)
        _, status = os.waitpid(self.pid, 0)
        self.reader.join(30)
        return os.waitstatus_to_exitcode(status)


def remote_port(after):
    found = re.findall(r"Remote started on port ([0-9]+)", log())
    return found[after] if len(found) > after else None


def audio_devices(client):
    """Event D as a client at the full level receives it: the subscription answers with it."""
    status, _ = client.curl("POST", "/settings/audio/subscribe", form={"level": "2"})
    client.expect("subscribe", status, 200)
    return status


def transport_state():
    envelope = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
                '<u:GetTransportInfo xmlns:u="urn:schemas-upnp-org:service:AVTransport:1">'
                '<InstanceID>0</InstanceID></u:GetTransportInfo></s:Body></s:Envelope>')
    out = subprocess.run(["curl", "-s", "--max-time", "10", "-H", 'Content-Type: text/xml; charset="utf-8"',
                          "-H", 'SOAPACTION: "urn:schemas-upnp-org:service:AVTransport:1#GetTransportInfo"',
                          "--data", envelope, control], capture_output=True, check=False).stdout.decode()
    found = re.search(r"<CurrentTransportState>([A-Z_]+)</CurrentTransportState>", out)
    return found.group(1) if found else ""


def event_d(client, check):
    """Reads event D until `check` holds for it, with the subscription asked again each time
    (it answers with the event); the event, or None."""
    import asyncio
    import websockets

    async def run():
        async with websockets.connect("ws://127.0.0.1:%s/playbackevents" % client.port,
                                      extra_headers={"x-app-auth": client.token}, compression=None) as ws:
            end = time.monotonic() + 60
            while time.monotonic() < end:
                await asyncio.get_event_loop().run_in_executor(None, audio_devices, client)
                try:
                    while True:
                        message = await asyncio.wait_for(ws.recv(), timeout=1)
                        if isinstance(message, str) and message.startswith("D"):
                            event = json.loads(message[1:])
                            if check(event):
                                return event
                except asyncio.TimeoutError:
                    pass
            return None
    return asyncio.run(run())


def lists_renderer(event):
    return any(d.get("uid") == renderer_uid for d in event.get("networkDevices", []))


def renderer_active(event):
    return event.get("active", {}).get("uid") == renderer_uid


# ---- first run: pick the renderer, play both files ----
open(terminal_path, "wb").close()
first = Terminal([program] + files)
client = RemoteClient(None, terminal_path)
client.port = until(lambda: remote_port(0), 60)
client.base = "http://127.0.0.1:%s" % client.port
uuid = "renderer-pick-phone"
token = client.pair_and_login(uuid, "Phone")
if token:
    listed = event_d(client, lists_renderer)
    summary["listed"] = bool(listed)
    summary["activeBefore"] = listed.get("active", {}).get("uid") if listed else None
    entry = next((d for d in listed.get("networkDevices", []) if d.get("uid") == renderer_uid), None) if listed else None
    if entry:
        status, _ = client.curl("POST", "/settings/audio/device",
                                form={"uid": entry["uid"], "modelId": entry["modelId"], "name": entry["name"],
                                      "deviceType": entry["deviceType"], "upnpMaxPcm": "96000"})
        client.expect("device", status, 200)
        chosen = event_d(client, lambda e: renderer_active(e) and e["active"].get("uPnPMaxPcm") == 96000)
        summary["chosen"] = bool(chosen)
pressed = 0
while summary.get("chosen") and captured() == 0 and pressed < 20:
    # Play is refused until the renderer is open; the question is answered by the terminal.
    subprocess.run(["playerctl", "-p", "corvelane", "play"], stderr=subprocess.DEVNULL, check=False)
    pressed += 1
    until(lambda: captured() > 0, 10)
summary["played"] = bool(until(lambda: captured() >= wanted, 90))
# What the renderer wrote of both tracks; the next run's playback writes the capture anew.
shutil.copyfile(capture, capture + ".first")
summary["status"] = first.quit()

# ---- second run: the same client finds the renderer in use with its limit; a pause ----
second = Terminal([program])
client.port = until(lambda: remote_port(1), 60)
client.base = "http://127.0.0.1:%s" % client.port
client.token = None
if client.port and client.wait_started():
    status, login = client.curl("POST", "/remote/login", form={"uuid": uuid, "key": client.key or ""})
    client.token = login.get("token") if isinstance(login, dict) else None
if client.token:
    again = event_d(client, renderer_active)
    summary["activeAgain"] = bool(again)
    summary["maxPcmAgain"] = again["active"].get("uPnPMaxPcm") if again else None
    summary["pcmRatesAgain"] = again["active"].get("pcmRates") if again else None
    # Play from the restored queue; a second in, the desktop pauses the renderer. The
    # renderer plays the restored track out in a few seconds, which a busy machine can let
    # pass before the pause reaches the program (a queue played out cannot be played again):
    # the track repeats, so the pause always meets a renderer that plays.
    def loop_status():
        return subprocess.run(["playerctl", "-p", "corvelane", "loop"], capture_output=True,
                              check=False).stdout.decode().strip()
    summary["repeating"] = bool(until(lambda: (subprocess.run(["playerctl", "-p", "corvelane", "loop", "Track"],
                                                              stderr=subprocess.DEVNULL, check=False),
                                               until(lambda: loop_status() == "Track", 2))[1], 30))
    os.remove(capture)
    if until(lambda: (subprocess.run(["playerctl", "-p", "corvelane", "play"], stderr=subprocess.DEVNULL,
                                     check=False), until(lambda: captured() >= 176400, 5))[1], 60):
        # The renderer's state before each press of pause.
        summary["stateBeforePause"] = []

        def paused():
            summary["stateBeforePause"].append(transport_state())
            subprocess.run(["playerctl", "-p", "corvelane", "pause"], stderr=subprocess.DEVNULL, check=False)
            return until(lambda: transport_state() == "PAUSED_PLAYBACK", 2)
        summary["rendererPaused"] = bool(until(paused, 30))
        summary["pausedShown"] = subprocess.run(["playerctl", "-p", "corvelane", "status"], capture_output=True,
                                                check=False).stdout.decode().strip()
summary["statusAgain"] = second.quit()
summary["problems"] = client.problems
print(json.dumps(summary))
