# SPDX-License-Identifier: GPL-3.0-or-later
"""A renderer that vanishes while it plays: gmediarender plays the track the program was given,
then is killed. Within 5 s the window's info line, the companion app's info-line event and
MPRIS must say so, and MPRIS must not say Playing; Play pressed afterwards must either play on
the local device or say that the renderer is gone; the queue is as it was. Every wait is for
a logged line, an event or a state, with a bound.

Usage: renderer_vanish_session.py PROGRAM LOG CAPTURE TRACK RENDERER_UUID LOCAL_DEVICE_FILE
Prints "name value" lines for the test to check."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import (CapturingRenderer, StatusFollower, WindowDriver, click_place, places, player_status,  # noqa: E402
                           playerctl_reaches, renderer_found_with_companion, run)

program, log_path, capture, track, uuid, local_file = sys.argv[1:7]
driver = WindowDriver(log_path)


def fail(text):
    print(text)
    raise SystemExit(1)


def mpris_status():
    return player_status()


gmediarender = CapturingRenderer("VanishingRenderer", uuid, capture)
renderer = gmediarender.process
captured = gmediarender.captured


def play_until_sound(window):
    """Play as a media key sends it, the loud-volume question answered "Play anyway", until
    the renderer writes samples."""
    question = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")
    for _ in range(5):
        mark = len(driver.terminal())
        run("playerctl", "-p", "corvelane", "play")
        asked = until(lambda: captured() > 0 or question.search(driver.terminal(), mark), 20)
        if asked and not isinstance(asked, bool):
            answer = places(asked.group(0)).get("popupButton1")
            if answer:
                click_place(window, answer)
        if until(lambda: captured() > 0, 20):
            return True
    return False


def session(window):
    # Then played where the preferences say.
    client, lines = renderer_found_with_companion(driver, window, log_path, "vanish-phone", "L")
    if not play_until_sound(window):
        fail("the renderer never played")
    print("playing", bool(playerctl_reaches("Playing", "status", seconds=10)))
    # A renderer is no device this machine holds: no exclusive-playback notice for it.
    print("exclusive notice", "Popup shown over the main window: Exclusive playback" in driver.terminal())
    mark = len(driver.terminal())
    seen = len(lines)
    renderer.kill()
    renderer.wait()
    gone = time.monotonic()

    info = driver.logged(r"Window info line: ([^\n]+)\n", mark, 5)
    told_at = time.monotonic()
    print("info line", info.group(1) if info else None)
    event = until(lambda: next((e.get("text") for e in lines[seen:] if e.get("event") == "infoline" and e.get("text")), None), 5)
    # Taken as each is seen, so that the waits after it (MPRIS polled through playerctl) add nothing.
    event_at = time.monotonic()
    print("event", event)
    print("mpris not playing", bool(playerctl_reaches(lambda status: status not in ("Playing", ""), "status", seconds=5)))
    print("said within 5 s", bool(info and event) and max(told_at, event_at) - gone <= 5.5)
    print("said after %.2f" % (max(told_at, event_at) - gone))
    # Nothing plays any more: MPRIS says so from now on.
    print("mpris after", mpris_status())
    if driver.proc.poll() is not None:
        fail("the program ended")

    mark = len(driver.terminal())
    seen = len(lines)
    # Following the status from before the press: the first look after it sees what a
    # playerctl started then would.
    follower = StatusFollower()
    follower.now(10)
    run("playerctl", "-p", "corvelane", "play")
    # Either the local device plays (the desktop is told Playing and sound reaches the file
    # device), or the words say that the renderer is gone (the progress lines of a start
    # say neither).
    def said():
        return next(("said " + e["text"] for e in lines[seen:] if e.get("event") == "infoline" and
                     "VanishingRenderer" in e.get("text", "")), None)
    start = os.path.getsize(local_file) if os.path.exists(local_file) else 0
    # Meanwhile the longest stretch in which MPRIS said Playing while no sound came to the local
    # device (the start may first look for the renderer that is gone).
    silent = {"since": None, "longest": 0.0, "size": start}

    def local_size():
        return os.path.getsize(local_file) if os.path.exists(local_file) else 0

    def answer():
        status = follower.now()
        size = local_size()
        now = time.monotonic()
        if status == "Playing" and size <= silent["size"]:
            silent["since"] = silent["since"] or now
            silent["longest"] = max(silent["longest"], now - silent["since"])
        else:
            silent["since"] = None
        silent["size"] = size
        return said() or (status == "Playing" and size > start and "playing locally")
    answered = until(answer, 30)
    follower.close()
    print("play afterwards", answered.split(" ")[0] if answered else None)
    print("play afterwards silent playing %.2f" % silent["longest"])
    print("play afterwards text", answered)
    # The queue kept its track: the one that plays now is the one that played on the renderer.
    title = run("playerctl", "-p", "corvelane", "metadata", "xesam:title").stdout.strip()
    print("queue kept", answered == "playing locally" and title == os.path.splitext(os.path.basename(track))[0])
    return driver.close_and_finish(window, client.problems)


gmediarender.run_session(driver, [program, track], session)
