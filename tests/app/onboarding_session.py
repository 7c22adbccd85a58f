# SPDX-License-Identifier: GPL-3.0-or-later
"""A first start on an X server, as xdotool drives it: the onboarding over the main window, or
the product tour alone.

Usage: onboarding_session.py MODE PROGRAM TERMINAL_FILE MUSIC_FOLDER DEFAULTS_FILE SHOTS_PREFIX
MODE "setup": the splash shows before the main window; the overlay's welcome page is kept as a
picture; its action leads to the folders page, whose "add folder" opens the folder dialog where
MUSIC_FOLDER is typed and confirmed; a paired companion's GET /settings/local lists it and its
artist shows once the library scanned it; its row's remove button asks first (the question is
answered "cancel"); next, next, skip and skip end the onboarding, and DEFAULTS_FILE holds the
passes left. On the welcome and streaming pages, where no service is set up, the sheet's texts
as the accessibility tree gives them are read: "promises" lists each sentence that speaks of a
streaming service without saying that it cannot be used, or what it needs first, "connect pressable" each Connect button that
takes a press, "services said" the services whose row says it cannot be used yet. MODE "tour": the tour offer's next starts the tour, whose next button is pressed
through every step (the settings page opens for the last chapter) until the thank-you page,
whose button ends the onboarding. Both close the window and wait for the program to end. Every
wait is for a condition with a bound. Prints one JSON object: "problems", "exit" and "seen".
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import RemoteClient, items_of, paste_path, until  # noqa: E402
from window_driver import click_place as click, places, run, window_shot  # noqa: E402
from accessible_tree import main_window_on_tree  # noqa: E402

mode, program, terminal_path, music, defaults_file, shots = sys.argv[1:7]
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





def page_line(page, after, seconds=60):
    """The places of onboarding page `page` once it says so after `after`."""
    match = logged(r"Onboarding page %d places:[^\n]*\n" % page, after, seconds)
    return (places(match.group(0)), match.end()) if match else (None, after)


def press(window, page, name, after):
    """Clicks `name` where page `page` last said it is."""
    shown, end = page_line(page, after)
    if not shown or name not in shown:
        problems.append("page %d shows no %s: %r" % (page, name, shown))
        return None
    mark = len(terminal())
    click(window, shown[name])
    return mark


def remaining():
    try:
        with open(defaults_file, encoding="utf-8") as f:
            return json.load(f).get("RemainingOnboardings")
    except (OSError, ValueError):
        return None


STRINGS = os.path.join(here, "..", "..", "resources", "strings", "en", "help", "onboarding.json")
SERVICES = ("Qobuz", "TIDAL", "HRA")
# A sentence that speaks of streaming, or of signing in to a service.
STREAMING = re.compile(r"streaming|sign(ed)? in|subscri|catalogue|" + "|".join(SERVICES), re.IGNORECASE)
# What such a sentence must say where no service is set up: that none can be used, or on
# what condition one can ("whose addresses this computer holds" promises a step it cannot give).
KEPT = re.compile(r"\bonce\b|\bno streaming service\b|cannot be used|\bwithout (them|its)\b", re.IGNORECASE)


def sheet_read(tree, main, title_key):
    """The texts of the sheet's panel and its buttons, as the tree gives them once the page
    titled by `title_key` shows: (labels, [(button name, takes a press)])."""
    with open(STRINGS, encoding="utf-8") as f:
        title = json.load(f)[title_key]

    def read():
        entries = tree.walk(main, shown_only=True)
        heading = next((e for e in entries if e.role == "label" and e.name == title and e.shown()), None)
        if heading is None or heading.parent is None:
            return None
        inside = [e for e in entries if e.within(heading.parent) and e.shown()]
        labels = [e.name for e in inside if e.role == "label" and e.name]
        buttons = [(e.name, e.node.visible() and e.node.enabled()) for e in inside if e.role == "push button"]
        return labels, buttons
    return until(read, 30) or ([], [])


def unkept_promises(tree, main, page, title_key):
    """Page `page`'s sentences that offer streaming without saying what a service needs, its
    Connect buttons that take a press, and the services whose row says they cannot be used."""
    labels, buttons = sheet_read(tree, main, title_key)
    if not labels:
        problems.append("page %d's texts are not on the accessibility tree" % page)
    seen.setdefault("promises", [])
    seen.setdefault("connect pressable", [])
    seen.setdefault("services said", [])
    for text in labels:
        if len(text.split()) >= 4 and STREAMING.search(text) and not KEPT.search(text):
            seen["promises"].append(text)
        for service in SERVICES:
            if text.startswith(service + " cannot be used yet"):
                seen["services said"].append(service)
    seen["connect pressable"] += [name for name, pressable in buttons if name.startswith("Connect") and pressable]


def setup(window, port):
    tree, main = main_window_on_tree(problems)
    if page_line(1, 0)[0]:
        unkept_promises(tree, main, 1, "OnboardingSetupWelcomeTitle")
    window_shot("root", shots + "-page1.png")
    mark = press(window, 1, "onboardingActionButton", 0)
    if mark is None:
        return
    mark = press(window, 2, "onboardingAddFirstFolderButton", mark)
    if mark is None:
        return
    dialog = until(lambda: x_windows.shown_windows("^Choose the folders the library follows$"))
    if not dialog:
        return problems.append("no folder dialog")
    run("xdotool", "windowactivate", "--sync", dialog[0])
    if not paste_path(music, terminal):
        return problems.append("the clipboard never held the folder's path")

    def dialog_gone():
        if dialog[0] not in x_windows.shown_windows("^Choose"):
            return True
        run("xdotool", "key", "Return")
        return False
    if not until(dialog_gone, 30):
        return problems.append("the folder dialog stayed open")
    seen["added"] = bool(logged(r"Folder added from the onboarding: " + re.escape(music) + r" \(0\)", mark))
    if not seen["added"]:
        problems.append("the onboarding added no folder")
    client = RemoteClient(port, terminal_path)
    if client.pair_and_login("onboarding-xvfb", "Phone"):
        def listed():
            code, page = client.curl("GET", "/settings/local")
            return code == 200 and music in json.dumps(page)
        seen["listed"] = bool(until(listed))

        def artist_listed():
            code, artists = items_of(client, {"viewType": "artistsLocal"})
            return code == 200 and isinstance(artists, dict) and \
                any(a.get("name") == "Band" for a in artists.get("items", []))
        seen["artist"] = bool(until(artist_listed))
    else:
        problems.append("the companion could not pair")
    # The folder's row, once the page lists it: its remove button asks first.
    row = logged(r"Onboarding page 2 places:[^\n]* onboardingRemoveFolderButton (-?\d+),(-?\d+) (\d+)x(\d+);", mark)
    if not row:
        return problems.append("the folders page never listed the folder")
    window_shot("root", shots + "-page2.png")
    mark = len(terminal())
    click(window, tuple(int(v) for v in row.groups()))
    question = logged(r"Popup buttons \([^)]*\):[^\n]* popupButton1 (-?\d+),(-?\d+) (\d+)x(\d+);", mark)
    seen["removal_asked"] = bool(question)
    if not question:
        return problems.append("removing the folder asked nothing")
    window_shot("root", shots + "-remove-question.png")
    click(window, tuple(int(v) for v in question.groups()))
    logged("Popup answered in the main window", question.end())
    mark = press(window, 2, "onboardingNextButton", mark)
    if page_line(3, mark)[0]:
        unkept_promises(tree, main, 3, "OnboardingSetupStreamingTitle")
    window_shot("root", shots + "-page3.png")
    mark = press(window, 3, "onboardingNextButton", mark)
    window_shot("root", shots + "-page4.png")
    mark = press(window, 4, "onboardingSkipButton", mark)
    mark = press(window, 5, "onboardingSkipButton", mark)
    seen["finished"] = bool(logged(r"Onboarding finished, the tour not completed", mark or 0))
    # Held in a list: none left (0) is an answer too.
    stored = until(lambda: [remaining()] if remaining() is not None and remaining() != 2 else None, 30)
    seen["remaining"] = stored[0] if stored else remaining()


def tour(window):
    mark = press(window, 4, "onboardingNextButton", 0)
    if mark is None:
        return
    steps = []
    for _ in range(40):
        line = logged(r"Tour step (\d+)\.(\d+) places:[^\n]*\n", mark, 60)
        if not line:
            break
        step = "%s.%s" % line.groups()
        steps.append(step)
        controls = places(line.group(0))
        if step == "0.0":
            # The first step frames the sidebar it describes: its box ends where the sidebar
            # rows end, not across the window.
            rows = re.findall(r"Sidebar rows:[^\n]*", terminal())
            right = max((x + w for x, _, w, _ in places(rows[-1]).values()), default=None) if rows else None
            box = controls.get("tourBox")
            seen["first box within the sidebar"] = bool(box and right and box[0] + box[2] <= right + 16)
        window_shot("root", "%s-tour-%s.png" % (shots, step.replace(".", "-")))
        if "tourNextButton" not in controls:
            problems.append("step %s shows no next button" % step)
            break
        mark = line.end()
        click(window, controls["tourNextButton"])
        if step == "3.4":
            break
    seen["steps"] = steps
    shown, end = page_line(6, mark)
    if not shown:
        return problems.append("the tour ended on no thank-you page")
    window_shot("root", shots + "-page6.png")
    mark = len(terminal())
    click(window, shown["onboardingActionButton"])
    seen["finished"] = bool(logged(r"Onboarding finished, the tour completed", mark))
    # Wrapped: the 0 waited for is no answer to `until` by itself.
    stored = until(lambda: [remaining()] if remaining() == 0 else None, 30)
    seen["remaining"] = stored[0] if stored else remaining()


with open(terminal_path, "w") as out:
    proc = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT)
status = None
try:
    port_match = logged(r"Remote started on port (\d+)")
    splash = logged("Splash shown")
    if splash:
        window_shot("root", shots + "-splash.png")
    if not logged("Main window shown") or not port_match:
        raise SystemExit(problems.append("the window or the remote never started"))
    text = terminal()
    seen["splash_first"] = bool(splash) and text.find("Splash shown") < text.find("Main window shown")
    window = until(lambda: x_windows.shown_windows("^Corvelane Forge$"))
    if not window:
        raise SystemExit(problems.append("no window"))
    window = window[0]
    run("xdotool", "windowactivate", "--sync", window)
    if mode == "setup":
        setup(window, port_match.group(1))
    else:
        tour(window)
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
