# SPDX-License-Identifier: GPL-3.0-or-later
"""The output chooser follows the ALSA configuration while the program runs: a companion app
pairs and subscribes to event D; the transport bar's output button opens the chooser, whose
local rows are counted; a PCM with a hint of its own is then added to the configuration file
the program reads, and the chooser opened again shows one more local row while the app gets
an event D that lists the PCM; the PCM taken out again, the next opening loses both. Every
wait is for a logged line or a received event, with a bound.

Usage: output_devices_session.py PROGRAM LOG CONFIG
CONFIG is the ALSA configuration file the program reads (ALSA_CONFIG_PATH). Prints
"name value" lines for the test to check."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import paired_client, until  # noqa: E402
from window_driver import WindowDriver, click_place, places  # noqa: E402

program, log_path, config = sys.argv[1:4]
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

    write_config(added)
    seen = len(frames)
    print("rows added", chooser_rows(window) - before)
    print("event lists it", bool(until(lambda: any(lists_pcm(f) for f in frames[seen:]), 10)))

    write_config(base)
    seen = len(frames)
    print("rows after removal", chooser_rows(window) - before)
    print("event drops it", bool(until(lambda: frames[seen:] and not lists_pcm(frames[-1]), 10)))
    status = driver.close_and_finish(window, client.problems)
    print("problems", client.problems)
    return status


driver.run_session([program], {"problems": []}, session)
