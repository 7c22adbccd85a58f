# SPDX-License-Identifier: GPL-3.0-or-later
"""A listener whose output device has a maker's record: at start the program looks the device
up at the device service (a loopback stub of the test's), and shows the maker's two models in
its popup. A companion app pairs and listens to the events; the user picks the first model in
the popup's menu from the keyboard. The program fetches the model's picture from the maker's
https host (an address of the test's own network namespace with a certificate the program
trusts only in its own mount namespace) and the popup shows the model's text and picture,
while the companion app gets the event "U" with the choice. Every wait is for a logged line or
a received event, with a bound.

Usage: certified_device_session.py PROGRAM LOG CERTIFICATE KEY PICTURES HOST
Prints "name value" lines for the test to check."""
import functools
import http.server
import os
import re
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import RemoteClient, events_in_background, until  # noqa: E402
from window_driver import click_place, places, run, window_shot  # noqa: E402

program, log_path, certificate, key, pictures, host = sys.argv[1:7]


def log():
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def logged(pattern, after=0, seconds=60):
    regex = re.compile(pattern)
    return until(lambda: regex.search(log(), after), seconds)


def fail(text):
    print(text)
    sys.exit(1)


# The maker's picture host: https on the address the test gave this namespace.
served = []


class Pictures(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        served.append(self.path)


server = http.server.ThreadingHTTPServer((host, 8443), functools.partial(Pictures, directory=pictures))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()

# The program trusts the picture host's certificate alone, in a mount namespace of its own.
out = open(log_path, "w")
proc = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c",
                         'mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && exec "$2"', "sh", certificate,
                         program], stdout=out, stderr=subprocess.STDOUT)


def session():
    shown = logged(r"Popup shown over the main window: Maker\n")
    if not shown:
        fail("the certified device popup never showed")
    popup_line = r"Popup buttons \(Maker\):[^\n]*\n"
    if not logged(popup_line):
        fail("the popup's places were never logged")
    window = until(lambda: x_windows.shown_windows("^Corvelane Forge$"))
    if not window:
        fail("no main window")
    window = window[0]
    first = places(re.findall(popup_line, log())[-1])
    print("menu shown", "popupModelsMenu" in first)
    print("picture before", "popupDevicePicture" in first)

    port = until(lambda: re.findall(r"Remote started on port ([0-9]+)", log()), 60)
    client = RemoteClient(port[-1] if port else None, log_path)
    if not client.port or not client.pair_and_login("certified-phone", "Phone"):
        fail("no companion app: %r" % (client.problems,))
    frames = events_in_background(client.port, client.token, "U")
    if frames is None:
        fail("the events socket never opened")

    # The keyboard picks the first model: the menu takes it from a click, Escape closes its
    # list, Home chooses the first entry. The list is a window of its own that takes every key
    # while it shows, so each step waits for the program's windows to change: the pairing
    # window gone before the click (a click meets nothing while it shows), the list shown
    # before Escape and gone before Home. Under load, Home sent right after Escape reached the
    # list that Escape was still closing, and the pick was lost.
    def windows():
        return set(x_windows.shown_windows(pid=str(proc.pid)))

    if not until(lambda: windows() == {window}, 30):
        fail("the pairing window never went: %s" % sorted(windows()))
    mark = len(log())
    run("xdotool", "windowactivate", "--sync", window)
    click_place(window, first["popupModelsMenu"])
    listed = until(lambda: windows() - {window}, 30)
    if not listed:
        fail("the models menu's list never showed")
    # An Escape sent before the list took the keys reaches the popup, which has no use for it.
    for _ in range(3):
        run("xdotool", "key", "Escape")
        if until(lambda: not windows() & listed, 20):
            break
    else:
        fail("the models menu's list never closed")
    run("xdotool", "key", "Home")
    if not logged(r"Certified device popup shows model 0 with a picture of [1-9]", mark):
        fail("the picked model never showed")
    # The places logged last: the popup once it shows the picked model.
    after = places(re.findall(popup_line, log()[mark:])[-1])
    picture = after.get("popupDevicePicture")
    print("picture", "%dx%d" % picture[2:] if picture else "none")
    print("apply shown", "popupApplySettings" in after)
    text = logged(r"Popup text \(Maker\): ([^\n]*)\n", mark)
    print("text", text.group(1) if text else "none")
    update = until(lambda: next((f for f in frames if f.get("event") == "updateCertifiedDevice"), None), 30)
    if not update:
        fail("the companion app never got the choice")
    print("event selectedModel", update.get("selectedModel"))
    print("event picture", update.get("selectedDeviceImageUrl"))
    print("event text", update.get("text", "").replace("\n", " / "))
    print("pictures served", ",".join(p for p in served if p.endswith(".png") and "brand" not in p))
    window_shot("root", os.path.join(os.getcwd(), "screenshots", "certified-device-picked.png"))


try:
    session()
finally:
    proc.terminate()
    try:
        status = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = proc.wait()
    out.close()
    server.shutdown()
print("exit", status)
