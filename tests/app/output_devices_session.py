# SPDX-License-Identifier: GPL-3.0-or-later
"""The output chooser follows the ALSA configuration while the program runs: a companion app
pairs and subscribes to event D; the transport bar's output button opens the chooser, whose
local rows are counted; a PCM with a hint of its own is then added to the configuration file
the program reads, and the chooser opened again shows one more local row while the app gets
an event D that lists the PCM; the PCM taken out again, the next opening loses both. Every
wait is for a logged line or a received event, with a bound.

With MODE "live" nothing lists the devices on purpose: the chooser is opened before the PCM
is added and left open, and the app must hear of the PCM by an event D of its own accord while
the chooser's rows, read from the accessibility tree, show it; the PCM taken out with the
chooser closed, an event drops it and the chooser opened again has no row of it. A new
subscription's first event is the remote's list as it is asked for.

Usage: output_devices_session.py PROGRAM LOG CONFIG [MODE]
CONFIG is the ALSA configuration file the program reads (ALSA_CONFIG_PATH). Prints
"name value" lines for the test to check."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import paired_client, until  # noqa: E402
from window_driver import WindowDriver, click_place, places  # noqa: E402

program, log_path, config = sys.argv[1:4]
mode = sys.argv[4] if len(sys.argv) > 4 else "reopened"
PCM_NAME = "Bench DAC (benchDac)"
with open(config, encoding="utf-8") as f:
    base = f.read()
added = base + 'pcm.benchDac { type null hint { show on description "Bench DAC" } }\n'
driver = WindowDriver(log_path)


def write_config(text):
    """Puts `text` in the configuration under a new file: ALSA reads its files again only when
    one's inode or the second of its last change differs, and one rewritten in place within the
    second the program last read it was never read again."""
    with open(config + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(config + ".new", config)


def fail(text):
    print(text)
    raise SystemExit(1)


def local_rows(line):
    """The chooser's device rows above its network section's head."""
    chooser = places(line)
    heads = [chooser[name] for name in ("networkLabel", "networkInterfacesButton", "rescanUpnpButton") if name in chooser]
    top = min((place[1] for place in heads), default=1 << 30)
    return len([name for name, place in chooser.items() if name.startswith("audioDeviceRow") and place[1] < top])


def chooser_rows(window):
    """Opens the chooser from the transport bar, counts its local rows, and closes it again."""
    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        fail("no output button: %r" % (bar,))
    mark = len(driver.terminal())
    click_place(window, bar["dacSelectionButton"])
    line = driver.logged(r"Audio device chooser:[^\n]*\n", mark, 30)
    if not line:
        fail("the output button opened no chooser")
    rows = local_rows(line.group(0))
    mark = len(driver.terminal())
    click_place(window, bar["dacSelectionButton"])
    if not driver.logged(r"Anchored window closed: audioDeviceChooser", mark, 30):
        fail("the chooser never closed")
    return rows


def chooser_rows_once(window, wanted, seconds=10):
    """The chooser's local rows once they are `wanted`, or as they last were after `seconds`. The
    devices are listed again on a thread of their own after the configuration changes, and a
    chooser opened before that listing answered shows the devices as last listed: each look
    opens it afresh."""
    rows = [None]

    def shown():
        rows[0] = chooser_rows(window)
        return rows[0] == wanted
    until(shown, seconds)
    return rows[0]


def toggle_chooser(window, opened):
    """Opens (or closes) the chooser from the transport bar's output button."""
    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        fail("no output button: %r" % (bar,))
    mark = len(driver.terminal())
    click_place(window, bar["dacSelectionButton"])
    wanted = r"Audio device chooser:[^\n]*\n" if opened else r"Anchored window closed: audioDeviceChooser"
    if not driver.logged(wanted, mark, 30):
        fail("the chooser never %s" % ("opened" if opened else "closed"))


def reader_rows(tree):
    """The names of the device rows (items of a list: the one in use is selected) the program's
    windows other than the main one show, as a reader finds them."""
    return [entry.name for node, name in tree.windows() if name != "Corvelane Forge"
            for entry in tree.walk(node, lazy=True) if entry.role == "list item" and entry.shown()]


def chooser_shows_pcm(tree):
    return PCM_NAME in reader_rows(tree)


def live(window):
    from accessible_tree import main_window_on_tree
    client, frames = paired_client(driver.terminal, log_path, "devices-phone", "D")
    if frames is None:
        fail("no companion app: %r" % (client.problems,))

    def subscribe():
        status, _ = client.curl("POST", "/settings/audio/subscribe", form={"level": "2"})
        return status

    def lists_pcm(frame):
        return any(device.get("name") == PCM_NAME for device in frame.get("localDevices", []))

    def asked():
        """The remote's list as a new subscription's first event gives it."""
        seen = len(frames)
        if subscribe() != 200 or not until(lambda: len(frames) > seen, 10):
            return None
        return lists_pcm(frames[seen])

    print("subscribed", subscribe())
    if not until(lambda: frames, 30):
        fail("no event D after the subscription")
    if not driver.only_window_shown(window):
        fail("the pairing window never went")
    problems = []
    try:
        tree, _ = main_window_on_tree(problems)
    except SystemExit:
        fail("no accessibility tree: %r" % (problems,))
    toggle_chooser(window, True)
    print("chooser before", chooser_shows_pcm(tree))
    print("asked before", asked())

    seen = len(frames)
    write_config(added)
    print("event lists it", bool(until(lambda: any(lists_pcm(f) for f in frames[seen:]), 10)))
    print("chooser lists it", bool(until(lambda: chooser_shows_pcm(tree), 10)))
    toggle_chooser(window, False)
    print("asked lists it", asked())

    seen = len(frames)
    write_config(base)
    print("event drops it", bool(until(lambda: frames[seen:] and not lists_pcm(frames[-1]), 10)))
    print("asked drops it", asked() is False)
    toggle_chooser(window, True)
    # The chooser's rows are there once its first row is.
    rows = until(lambda: reader_rows(tree), 10)
    print("chooser drops it", bool(rows) and PCM_NAME not in rows)
    toggle_chooser(window, False)
    status = driver.close_and_finish(window, client.problems)
    print("problems", client.problems)
    return status


def session(window):
    client, frames = paired_client(driver.terminal, log_path, "devices-phone", "D")
    if frames is None:
        fail("no companion app: %r" % (client.problems,))
    status, _ = client.curl("POST", "/settings/audio/subscribe", form={"level": "2"})
    print("subscribed", status)
    if not until(lambda: frames, 30):
        fail("no event D after the subscription")

    def lists_pcm(frame):
        return any(device.get("name") == PCM_NAME for device in frame.get("localDevices", []))

    # The pairing popup gone: a click meets nothing while it shows.
    if not driver.only_window_shown(window):
        fail("the pairing window never went")
    before = chooser_rows(window)
    print("rows before", before)
    print("listed before", lists_pcm(frames[-1]))

    # The events are counted from before each change: one that comes at once is not missed.
    seen = len(frames)
    write_config(added)
    print("rows added", chooser_rows_once(window, before + 1) - before)
    print("event lists it", bool(until(lambda: any(lists_pcm(f) for f in frames[seen:]), 10)))

    seen = len(frames)
    write_config(base)
    print("rows after removal", chooser_rows_once(window, before) - before)
    print("event drops it", bool(until(lambda: frames[seen:] and not lists_pcm(frames[-1]), 10)))
    status = driver.close_and_finish(window, client.problems)
    print("problems", client.problems)
    return status


driver.run_session([program], {"problems": []}, live if mode == "live" else session)
