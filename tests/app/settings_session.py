# SPDX-License-Identifier: GPL-3.0-or-later
"""A newcomer's first minutes with the settings page, on an X server, as xdotool drives it.

Usage: settings_session.py PROGRAM TERMINAL_FILE MUSIC_FOLDER DEFAULTS_FILE SHOTS_PREFIX
It starts the program, presses Ctrl+, and keeps a picture of the page it opens; on the local
library tab it presses "add folder", types MUSIC_FOLDER into the folder dialog and confirms it,
then waits until a paired companion client's GET /settings/local lists the folder and its
artist shows among the library's artists; on the audio tab it opens the loading gear's panel, pages the buffer slider up and waits until
the companion reads the new size, then changes a setting from the companion and sees the page
refilled without writing anything back; on the appearance tab it clicks the dark swatch and waits
until the user-defaults file holds "DarkMode" 1 and a pixel of the window's own grab is dark;
at the local tab's end it backs the library up into a file typed into the save dialog and restores it
from the open dialog, answering the restore's question; finally it closes the window and waits for
the program to end. Every wait is for a condition
with a bound. Prints one JSON object: "problems" (empty when all went well), "exit" (the
program's status) and what was seen.
"""
import asyncio
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import EventChannel, RemoteClient, items_of, paste_path, until, until_async  # noqa: E402
from window_driver import click_place as click, places, run, window_pixels, window_shot  # noqa: E402

program, terminal_path, music, defaults_file, shots = sys.argv[1:6]
here = os.path.dirname(os.path.abspath(__file__))
summary = {"problems": [], "seen": {}}
problems = summary["problems"]


def terminal():
    with open(terminal_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def logged(pattern, after=0):
    """The first match of the pattern in the terminal's text past `after`, once it is there."""
    regex = re.compile(pattern)

    def found():
        text = terminal()
        match = regex.search(text, after)
        return match
    return until(found)





def tab_line(index, after, seconds=60):
    regex = re.compile(r"Settings page tab %d:[^\n]*\n" % index)
    match = until(lambda: regex.search(terminal(), after), seconds)
    return (places(match.group(0)), match.end()) if match else (None, after)


def latest_places():
    lines = re.findall(r"Settings page tab \d+:[^\n]*\n", terminal())
    return places(lines[-1]) if lines else {}


def open_tab(window, index, after):
    """Clicks the tab where the page last said it is, until the page says it shows it."""
    for _ in range(3):
        click(window, latest_places()["tab%d" % index])
        shown, end = tab_line(index, after, 15)
        if shown:
            return shown, end
    return None, after


def drag(window, source, target):
    """Presses on the source row, moves in steps to the top of the target row and lets go."""
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    start = (sx + sw // 2, sy + sh // 2)
    end = (tx + tw // 2, ty + 2)
    run("xdotool", "mousemove", "--window", window, "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for step in range(1, 11):
        x = start[0] + (end[0] - start[0]) * step // 10
        y = start[1] + (end[1] - start[1]) * step // 10
        run("xdotool", "mousemove", "--window", window, "--sync", str(x), str(y))
    run("xdotool", "mouseup", "1")


def sidebar_types(client):
    """The order of the sidebar's sections as the companion's appearance page lists it."""
    if not client.token:
        return None
    code, page = client.curl("GET", "/settings/appearance")

    def sources(node):
        if isinstance(node, dict):
            if isinstance(node.get("sources"), list):
                return [entry.get("type") for entry in node["sources"] if isinstance(entry, dict)]
            node = list(node.values())
        if isinstance(node, list):
            for child in node:
                found = sources(child)
                if found:
                    return found
        return None
    return sources(page) if code == 200 else None


def shoot_tabs(window, after, label):
    """Each tab in turn, kept as shots-LABEL-tabN.png."""
    for index in range(5):
        shown, after = open_tab(window, index, after)
        if shown is None:
            problems.append("tab %d never showed (%s)" % (index, label))
            continue
        window_shot(window, "%s-%s-tab%d.png" % (shots, label, index))
    return after


def panel_places(after):
    """The audio options panel's controls, at their places on the screen, once it says so."""
    regex = re.compile(r"Audio options panel:[^\n]*\n")
    match = until(lambda: regex.search(terminal(), after), 30)
    return (places(match.group(0)), match.end()) if match else (None, after)


def click_screen(place, fraction=0.5):
    x, y, w, h = place
    run("xdotool", "mousemove", str(x + int(w * fraction)), str(y + h // 2), "click", "1")


def audio_step(window, client, after):
    """On the audio tab: the loading gear's panel, a click on the buffer slider's groove left of its
    handle (one page down: a fresh home keeps the largest size), then the setting seen by the
    companion; a change made there refills
    the page, and the refill writes nothing back."""
    seen = summary["seen"]
    audio, after = open_tab(window, 0, after)
    if not audio or "loadingOpenButton" not in audio:
        return problems.append("the audio tab shows no loading gear: %r" % (audio,))
    before = client.curl("GET", "/settings/parameter/audioLoadingBufferMaxSize")[1]
    seen["buffer_before"] = before
    click(window, audio["loadingOpenButton"])
    panel, after = panel_places(after)
    if not panel or "audioBufferSlider" not in panel:
        return problems.append("the loading gear opened no panel with the buffer slider: %r" % (panel,))
    # The panel is a window of its own over the main one: the screen shows both.
    window_shot("root", shots + "-audio.png")
    mark = len(terminal())
    click_screen(panel["audioBufferSlider"], 0.05)
    if not logged(r"Audio setting changed on the page: audioBufferSlider (\d+)", mark):
        return problems.append("the click on the buffer slider changed nothing")

    def buffer_value():
        code, read = client.curl("GET", "/settings/parameter/audioLoadingBufferMaxSize")
        return read if code == 200 and read != before else None
    seen["buffer_after"] = until(buffer_value)
    if not seen["buffer_after"]:
        problems.append("GET /settings/parameter/audioLoadingBufferMaxSize never changed from %r" % (before,))
    stage = logged(r"Audio loading stage: ([^\n]*)", mark)
    seen["loading_stage"] = stage.group(1) if stage else None
    code, overview = client.curl("GET", "/settings/audio")
    seen["overview_loading"] = json.dumps(overview) if code == 200 else None
    # A change made by the companion refills the page: nothing on it writes back.
    mark = len(terminal())
    client.curl("POST", "/settings/parameter/audioGlobalPolarityInversion", form={"value": "1"})
    filled = logged(r"Audio settings page filled \(\d+\)", mark)
    seen["refilled"] = bool(filled)
    if not filled:
        problems.append("the companion's change did not refill the page")
    elif re.search(r"Audio setting changed on the page", terminal()[mark:]):
        problems.append("the refill wrote a setting")
    seen["buffer_after_refill"] = client.curl("GET", "/settings/parameter/audioLoadingBufferMaxSize")[1]
    seen["polarity_after_refill"] = client.curl("GET", "/settings/parameter/audioGlobalPolarityInversion")[1]
    if "settingsPopupCloseButton" in panel:
        click_screen(panel["settingsPopupCloseButton"])
    # Back where the session was, so that the pictures of every tab begin with a change of tab.
    open_tab(window, 1, len(terminal()))
    return None


def last_places(prefix):
    lines = re.findall(re.escape(prefix) + r"[^\n]*\n", terminal())
    return places(lines[-1]) if lines else {}


def mapped_windows():
    """(x, y, width, height) of every window of the program the X server shows."""
    out = []
    for wid in x_windows.shown_windows(pid=str(proc.pid)):
        shell = dict(re.findall(r"(\w+)=(-?\d+)", run("xdotool", "getwindowgeometry", "--shell", wid).stdout))
        if {"X", "Y", "WIDTH", "HEIGHT"} <= set(shell):
            out.append((int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])))
    return out


def chooser_step(window, client):
    """The transport bar's output button opens the chooser above it, as the X server maps it; a
    click on the device in use keeps it, as the companion reads; a click on the header's settings
    button closes the chooser and still goes back from the settings page."""
    seen = summary["seen"]
    bar = last_places("Main window transport:")
    header = last_places("Main window header:")
    if "dacSelectionButton" not in bar or "settingsButton" not in header:
        return problems.append("no output or settings button: %r %r" % (bar, header))
    mark = len(terminal())
    click(window, bar["dacSelectionButton"])
    line = logged(r"Audio device chooser:[^\n]*\n", mark)
    if not line:
        return problems.append("the output button opened no chooser")
    chooser = places(line.group(0))
    seen["chooser_rows"] = sorted(name for name in chooser if name.startswith("audioDeviceRow"))
    seen["chooser_window"] = chooser.get("window")
    seen["chooser_anchor"] = chooser.get("anchor")
    seen["chooser_mapped"] = bool(until(lambda: chooser.get("window") in mapped_windows(), 30))
    window_shot("root", shots + "-chooser.png")
    if "audioDeviceRow0" in chooser:
        click_screen(chooser["audioDeviceRow0"])
        code, overview = client.curl("GET", "/settings/audio")
        device = overview.get("audioDevice", {}).get("name") if code == 200 and isinstance(overview, dict) else None
        seen["device_after_pick"] = device
    mark = len(terminal())
    click(window, header["settingsButton"])
    seen["chooser_closed"] = bool(logged(r"Anchored window closed: audioDeviceChooser", mark))
    seen["navigated"] = bool(logged(r"Page shown:", mark))
    return None


def volume_step(window, client):
    """Over the volume slider the volume settings button shows; its window's step button reaches
    a companion's event channel as a reload of the audio page's volume step."""
    seen = summary["seen"]
    bar = last_places("Main window transport:")
    if "audioVolumeSlider" not in bar or not client.token:
        return problems.append("no volume slider or no companion: %r" % (bar,))
    x, y, w, h = bar["audioVolumeSlider"]
    mark = len(terminal())
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2))
    shown = logged(r"Main window volume settings button: (-?\d+),(-?\d+) (\d+)x(\d+)", mark)
    if not shown:
        return problems.append("the volume settings button never showed")
    place = tuple(int(v) for v in shown.groups())
    mark = len(terminal())
    click_screen(place)
    line = logged(r"Audio volume settings:[^\n]*\n", mark)
    if not line:
        return problems.append("the volume settings button opened no window")
    controls = places(line.group(0))
    if "volumeStepIncrease" not in controls:
        return problems.append("the volume window shows no step button: %r" % (controls,))
    window_shot("root", shots + "-volume.png")
    before = json.dumps(client.curl("GET", "/settings/audio/swVolume")[1])

    async def press_and_listen():
        async with EventChannel(port_match.group(1), client.token) as channel:
            await asyncio.sleep(0)
            await asyncio.get_running_loop().run_in_executor(None, click_screen, controls["volumeStepIncrease"])
            return await until_async(lambda: [f for f in channel.events
                                              if f.startswith("R") and '"audio/swVolume"' in f], 30)
    heard = asyncio.run(press_and_listen())
    seen["volume_event"] = heard[0] if heard else None
    seen["step_before"] = before
    seen["step_after"] = json.dumps(client.curl("GET", "/settings/audio/swVolume")[1])
    if not heard:
        problems.append("the companion never heard of the new volume step")
    return None


def pixel(window, x, y):
    read = window_pixels(window, "1x1+%d+%d" % (x, y))
    return read[0] if read else None


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


with open(terminal_path, "w") as out:
    proc = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT)
status = None
try:
    port_match = logged(r"Remote started on port (\d+)")
    # The window acts once its start page shows.
    if not logged("Main window shown") or not logged("Page shown:") or not port_match:
        raise SystemExit(problems.append("the window or the remote never started"))
    window = until(lambda: x_windows.shown_windows("^Corvelane Forge$"))
    if not window:
        raise SystemExit(problems.append("no window"))
    window = window[0]
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "windowfocus", "--sync", window)
    # With debug logs on, the window opens with a popup saying so over its content: answered
    # with its button, it leaves the page to the clicks below.
    button = logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+),(\d+) (\d+)x(\d+);")
    if button:
        x, y, w, h = (int(n) for n in button.groups())
        run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
        logged("Popup answered in the main window", button.end())
    mark = len(terminal())
    # Typed into the focused window through XTEST: Qt takes no synthetic key events.
    run("xdotool", "key", "ctrl+comma")
    first, mark = tab_line(0, mark)
    if not first:
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    summary["seen"]["tabs"] = sorted(name for name in first if name.startswith("tab"))
    window_shot(window, shots + "-open.png")

    # The local library tab and its "add folder" button.
    local, mark = open_tab(window, 1, mark)
    if not local or "addFolderButton" not in local:
        raise SystemExit(problems.append("the local library tab shows no add button: %r" % (local,)))
    click(window, local["addFolderButton"])
    dialog = until(lambda: x_windows.shown_windows("^Choose the folders the library follows$"))
    if not dialog:
        raise SystemExit(problems.append("no folder dialog"))
    dialog = dialog[0]
    run("xdotool", "windowactivate", "--sync", dialog)
    if not paste_path(music, terminal):
        raise SystemExit(problems.append("the clipboard never held the folder's path"))
    # A completion list may take the first Return; the dialog takes the next one.
    def dialog_gone():
        if dialog not in x_windows.shown_windows("^Choose"):
            return True
        run("xdotool", "key", "Return")
        return False
    if not until(dialog_gone, 30):
        raise SystemExit(problems.append("the folder dialog stayed open"))
    if not logged(r"Folder added from the settings page: " + re.escape(music) + r" \(0\)", mark):
        problems.append("the page added no folder")

    client = RemoteClient(port_match.group(1), terminal_path)
    if client.pair_and_login("settings-xvfb", "Phone"):
        def listed():
            code, page = client.curl("GET", "/settings/local")
            return code == 200 and music in json.dumps(page)
        summary["seen"]["listed"] = bool(until(listed))
        if not summary["seen"]["listed"]:
            problems.append("GET /settings/local never listed the folder")

        # The library locks its file while it runs: the artist its tracks bring shows through the
        # companion instead, and the tracks are counted once the program has ended.
        def artist_listed():
            code, artists = items_of(client, {"viewType": "artistsLocal"})
            return code == 200 and isinstance(artists, dict) and \
                any(a.get("name") == "Band" for a in artists.get("items", []))
        summary["seen"]["artist"] = bool(until(artist_listed))
        if not summary["seen"]["artist"]:
            problems.append("the folder's artist never showed")
        audio_step(window, client, len(terminal()))
        mark = len(terminal())
    window_shot(window, shots + "-local.png")

    # The backup at the local tab's end: scrolled into the window, "Back Up…" writes the file
    # typed into its save dialog; "Restore…" reads it back once its question is answered.
    backup_file = os.path.join(os.path.dirname(terminal_path), "library.corvelane_bck")
    height = int(re.search(r"Geometry: \d+x(\d+)", run("xdotool", "getwindowgeometry", window).stdout).group(1))

    def backup_in_view():
        place = latest_places().get("localDatabaseRestoreButton")
        return latest_places() if place and 0 < place[1] and place[1] + place[3] < height else None
    x, y, w, h = local["folderTable"]
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h + 30))
    in_view = None
    for _ in range(20):
        # The page logs its places at each step it scrolls: once the five clicks' steps are
        # logged, the buttons are in view or the next five clicks are due.
        scrolled = len(re.findall(r"Settings page tab \d+:", terminal())) + 5
        run("xdotool", "click", "--repeat", "5", "5")
        until(lambda: backup_in_view() or len(re.findall(r"Settings page tab \d+:", terminal())) >= scrolled, 2)
        in_view = backup_in_view()
        if in_view:
            break
    if not in_view:
        raise SystemExit(problems.append("the backup buttons never came into the window"))

    def through_dialog(title, path):
        """Types `path` into the dialog whose name begins with `title` (plain words) and confirms
        it; whether it closed."""
        dialog = until(lambda: x_windows.shown_windows("^" + title))
        if not dialog:
            return False
        run("xdotool", "windowactivate", "--sync", dialog[0])
        if not paste_path(path, terminal):
            return False

        def gone():
            if dialog[0] not in x_windows.shown_windows("^" + title):
                return True
            run("xdotool", "key", "Return")
            return False
        return bool(until(gone, 30))

    def answer(title, button, after):
        """Clicks the popup's button once the popup titled `title` shows after `after`."""
        shown = logged(r"Popup buttons \(%s\):[^\n]* %s (\d+),(\d+) (\d+)x(\d+);" % (re.escape(title), button), after)
        if not shown:
            return None
        x, y, w, h = (int(n) for n in shown.groups())
        run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
        return shown.end()

    mark = len(terminal())
    click(window, in_view["localDatabaseBackupButton"])
    if not through_dialog("Save the library", backup_file):
        problems.append("the backup dialog never closed")
    summary["seen"]["backup_answered"] = bool(answer("Library backup", "popupButton0", mark))
    summary["seen"]["backup_written"] = bool(until(lambda: os.path.isfile(backup_file) and os.path.getsize(backup_file) > 0))
    if not summary["seen"]["backup_written"]:
        problems.append("no backup file was written")
    mark = len(terminal())
    click(window, in_view["localDatabaseRestoreButton"])
    if not through_dialog("Choose a library backup", backup_file):
        problems.append("the restore dialog never closed")
    # Its question: Cancel first, then OK.
    confirmed = answer("Library restore", "popupButton1", mark)
    summary["seen"]["restore_confirmed"] = bool(confirmed)
    if not confirmed:
        problems.append("the restore asked nothing")
    else:
        # The restore's progress takes the question's place, and ends with one button.
        summary["seen"]["restore_running"] = bool(logged(r"Popup shown over the main window", confirmed))
        ended = logged(r"Popup buttons \([^)\n]*\): popupButton0 (\d+),(\d+) (\d+)x(\d+);\n", confirmed)
        summary["seen"]["restore_ended"] = bool(ended)
        if ended:
            x, y, w, h = (int(n) for n in ended.groups())
            run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")
            logged("Popup answered in the main window", ended.end())
        else:
            problems.append("the restore never ended")

    # Pictures of every tab for a person to look at, in the light theme first.
    mark = shoot_tabs(window, mark, "light")

    # The appearance tab: the dark swatch turns the window dark at once and is stored.
    appearance, mark = open_tab(window, 3, mark)
    if not appearance or "darkThemeSwatch" not in appearance:
        raise SystemExit(problems.append("the appearance tab shows no dark swatch: %r" % (appearance,)))
    # The order table: the last source dragged above the first.
    rows = sorted(name for name in appearance if name.startswith("sourceRow"))
    summary["seen"]["sources_before"] = sidebar_types(client)
    if len(rows) >= 2:
        last = appearance["sourceRow%d" % (len(rows) - 1)]
        first_row = appearance["sourceRow0"]
        drag(window, last, first_row)
        order_changed = until(lambda: (lambda now: now if now and now != summary["seen"]["sources_before"] else None)(
            sidebar_types(client)))
        summary["seen"]["sources_after"] = order_changed or sidebar_types(client)
        if not order_changed:
            problems.append("the sidebar's order did not change after the drag")
    else:
        problems.append("the order table shows no rows: %r" % (appearance,))
    x, y, w, h = appearance["tab0"]
    spot = (x + 4, y + h + 4)
    before = pixel(window, *spot)
    summary["seen"]["before"] = before
    click(window, appearance["darkThemeSwatch"])

    def stored():
        try:
            with open(defaults_file) as f:
                return json.load(f).get("DarkMode") == 1
        except (OSError, ValueError):
            return False
    if not until(stored):
        problems.append("the user defaults never held DarkMode 1")
    after = until(lambda: (lambda p: p if p and luminance(p) < 80 else None)(pixel(window, *spot)))
    summary["seen"]["after"] = after or pixel(window, *spot)
    if not after:
        problems.append("the window did not turn dark: %r then %r" % (before, summary["seen"]["after"]))
    if before and luminance(before) < 150:
        problems.append("the window was dark before the switch: %r" % (before,))
    window_shot(window, shots + "-dark.png")
    mark = shoot_tabs(window, mark, "dark")
    # The large font, at once, on every tab.
    appearance, mark = open_tab(window, 3, mark)
    if appearance and "largeFontRing" in appearance:
        click(window, appearance["largeFontRing"])
        if logged(r"Settings page styled: large font, dark", mark):
            mark = shoot_tabs(window, len(terminal()), "dark-large")
        else:
            problems.append("the large font never reached the page")
    else:
        problems.append("no large font switch")

    # The transport bar's audio windows.
    if client.token:
        chooser_step(window, client)
        volume_step(window, client)

    # Closing the window with the settings page open ends the program cleanly.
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
