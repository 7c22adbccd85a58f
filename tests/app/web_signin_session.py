"""A listener signs in to Qobuz from the settings page's streaming tab, on an X server, as
xdotool drives it.

Usage: web_signin_session.py PROGRAM TERMINAL_FILE SHOTS_PREFIX
It starts the program, presses Ctrl+, and opens the streaming tab; it clicks the Qobuz block's
sign-in button and waits for the web sign-in window ("Sign in to Qobuz") to map and, once the
service's page redirected to the program's address, to go away; the tab, shown again, must then
offer the signed-in rows: the session picks the first quality of the quality popup with the
keyboard. Finally it closes the main window and waits for the program to end. Every wait is for
a condition with a bound. Prints one JSON object: "problems" (empty when all went well), "exit"
(the program's status) and what was seen.
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402

program, terminal_path, shots = sys.argv[1:4]
here = os.path.dirname(os.path.abspath(__file__))
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]


def terminal():
    with open(terminal_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def logged(pattern, after=0, seconds=60):
    regex = re.compile(pattern)
    return until(lambda: regex.search(terminal(), after), seconds)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60)


def places(line):
    out = {}
    for name, x, y, w, h in re.findall(r" (\w+) (-?\d+),(-?\d+) (\d+)x(\d+);", line):
        out[name] = (int(x), int(y), int(w), int(h))
    return out


def click(window, place):
    x, y, w, h = place
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")


def latest_places():
    lines = re.findall(r"Settings page tab \d+:[^\n]*\n", terminal())
    return places(lines[-1]) if lines else {}


def open_tab(window, index, after):
    """Clicks the tab where the page last said it is, until the page says it shows it."""
    regex = re.compile(r"Settings page tab %d:[^\n]*\n" % index)
    for _ in range(3):
        click(window, latest_places()["tab%d" % index])
        shown = until(lambda: regex.search(terminal(), after), 15)
        if shown:
            return places(shown.group(0)), shown.end()
    return None, after


def sign_in_windows():
    return run("xdotool", "search", "--onlyvisible", "--name", "^Sign in to Qobuz$").stdout.split()


with open(terminal_path, "w") as out:
    proc = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT)
status = None
try:
    if not logged("Main window shown") or not logged("Page shown:"):
        raise SystemExit(problems.append("the window never showed"))
    window = until(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Corvelane Forge$").stdout.split())
    if not window:
        raise SystemExit(problems.append("no window"))
    window = window[0]
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "windowfocus", "--sync", window)
    # With debug logs on, the window opens with a popup saying so: answered at the place its
    # button was last laid out, until the window says so.
    pattern = r"Popup buttons \(Debug logs are on\): popupButton0 (\d+),(\d+) (\d+)x(\d+);"
    if logged(pattern):
        for _ in range(5):
            button = re.findall(pattern, terminal())[-1]
            mark = len(terminal())
            click(window, tuple(int(n) for n in button))
            if logged("Popup answered in the main window", mark, 10):
                break
    mark = len(terminal())
    run("xdotool", "key", "ctrl+comma")
    if not logged(r"Settings page tab 0:[^\n]*\n", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    streaming, mark = open_tab(window, 2, mark)
    if not streaming or "signInButton0" not in streaming:
        raise SystemExit(problems.append("the streaming tab shows no Qobuz sign-in button: %r" % (streaming,)))
    seen["quality_before"] = "qualityPopup0" in streaming
    run("import", "-window", window, shots + "-signed-out.png")

    click(window, streaming["signInButton0"])
    opened = until(sign_in_windows, 120)
    seen["window_mapped"] = bool(opened)
    if not opened:
        raise SystemExit(problems.append("the sign-in button opened no sign-in window"))
    run("import", "-window", "root", shots + "-window.png")
    seen["window_closed"] = bool(until(lambda: not sign_in_windows(), 120))
    if not seen["window_closed"]:
        raise SystemExit(problems.append("the sign-in window stayed open"))

    # The tab shown again gives the places of the rows the refill showed.
    mark = len(terminal())
    _, mark = open_tab(window, 3, mark)
    signed_in, mark = open_tab(window, 2, mark)
    for _ in range(20):
        if signed_in and "qualityPopup0" in signed_in:
            break
        logged(r"Settings page filled", mark, 10)
        _, mark = open_tab(window, 3, len(terminal()))
        signed_in, mark = open_tab(window, 2, mark)
    if not signed_in or "qualityPopup0" not in signed_in:
        raise SystemExit(problems.append("the Qobuz block never showed its signed-in rows: %r" % (signed_in,)))
    seen["autoplay_shown"] = "autoplayCheck0" in signed_in
    run("import", "-window", window, shots + "-signed-in.png")
    # The first quality of the popup, as a user picks it from the keyboard.
    mark = len(terminal())
    click(window, signed_in["qualityPopup0"])
    run("xdotool", "key", "Home")
    run("xdotool", "key", "Return")
    seen["refilled"] = bool(logged(r"Settings page filled", mark, 30))

    run("/usr/bin/python3", os.path.join(here, "close_window.py"), window)
    try:
        status = proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        problems.append("the program did not end after its window closed")
except SystemExit:
    pass
finally:
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
summary["exit"] = status
print(json.dumps(summary))
