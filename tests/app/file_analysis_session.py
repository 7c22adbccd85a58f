"""A listener has the playing file analysed, on an X server, as xdotool drives it.

Usage: file_analysis_session.py PROGRAM TERMINAL_FILE TITLE SHOTS_PREFIX FILE
It starts the program with FILE on its command line, presses the transport bar's play button
until the bar shows TITLE, presses Ctrl+, and on the audio tab the analysis button; the mini
player's technical page must open with its start button, which the session presses; then it
waits until the page logs the analysis it shows, keeps a picture of the mini player and ends
the program with SIGTERM. Every wait is for a condition with a bound. Prints one JSON
object: "problems" (empty when all went well), "exit" (the program's status) and what was seen.
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402

program, terminal_path, title, shots, track = sys.argv[1:6]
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


def last_places(prefix):
    lines = re.findall(re.escape(prefix) + r"[^\n]*\n", terminal())
    return places(lines[-1]) if lines else {}


def click(window, place):
    x, y, w, h = place
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")


def visible_windows():
    return run("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)).stdout.split()


with open(terminal_path, "w") as out:
    proc = subprocess.Popen([program, track], stdout=out, stderr=subprocess.STDOUT)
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
    pattern = r"Popup buttons \(Debug logs are on\): popupButton0 (\d+),(\d+) (\d+)x(\d+);"
    if logged(pattern):
        for _ in range(5):
            button = re.findall(pattern, terminal())[-1]
            mark = len(terminal())
            click(window, tuple(int(n) for n in button))
            if logged("Popup answered in the main window", mark, 10):
                break

    # Play, until the bar shows the track.
    bar = last_places("Main window transport:")
    if "playPauseButton" not in bar:
        raise SystemExit(problems.append("no play button: %r" % (bar,)))
    for _ in range(5):
        click(window, bar["playPauseButton"])
        if logged(r"Transport bar title: " + re.escape(title), 0, 20):
            break
    seen["playing"] = bool(logged(r"Transport bar title: " + re.escape(title), 0, 1))
    if not seen["playing"]:
        raise SystemExit(problems.append("the track never played"))

    # The audio tab's analysis button, once the page shows it.
    mark = len(terminal())
    run("xdotool", "key", "ctrl+comma")
    audio = logged(r"Settings page tab 0:[^\n]*\n", mark)
    if not audio or "showHdAnalyzerButton" not in places(audio.group(0)):
        raise SystemExit(problems.append("the audio tab shows no analysis button"))
    mark = len(terminal())
    click(window, places(audio.group(0))["showHdAnalyzerButton"])
    mini = logged(r"Technical page controls:[^\n]*\n", mark, 30)
    seen["mini_player"] = bool(mini)
    if not mini or "startHdAnalysisButton" not in places(mini.group(0)):
        raise SystemExit(problems.append("the analysis button opened no technical page: %r" % (mini and mini.group(0),)))
    # The mini player is the program's one window now.
    shown = until(lambda: [w for w in visible_windows() if w != window], 30)
    if not shown:
        raise SystemExit(problems.append("the mini player never mapped"))
    mini_window = shown[0]
    mark = len(terminal())
    click(mini_window, places(mini.group(0))["startHdAnalysisButton"])
    result = logged(r"File analysis shown: ([^\n]*)\n", mark, 120)
    seen["analysis"] = result.group(1) if result else None
    if not result:
        problems.append("the page never showed an analysis")
    run("import", "-window", mini_window, shots + "-mini-player.png")

    # Ended as a session's end ends it.
    proc.terminate()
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
