# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the library's favourite
albums. A companion app paired on the remote port makes the first album a favourite, writes a
backup of the user's data and takes the favourite away again. Started again, the page shows no
album. The companion app imports the backup, the restore is confirmed
in the window, and without a restart the page shows the album again while the companion app
receives the favourites-changed event of each kind.

Usage: restore_favorites_session.py PROGRAM LOG LIBRARY SHOTS BACKUP
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or sends, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from remote_client import paired_client, until  # noqa: E402

program, log_path, library, shots, backup = sys.argv[1:6]
s.setup(program, log_path, library, shots)

FAVOURITES = {"name": "Albums", "viewType": "albumsFavorites", "integerId": 0, "stringId": "", "otherStringId": "",
              "option": False, "isChildOfPrevnavItem": False}
TILE = r"Grid tiles:[^\n]* tile0 "


def run_on_favourites(body):
    s.start_on(FAVOURITES)
    mark = len(s.log_text())
    run = s.start()
    try:
        window, _ = s.open_window(mark)
        if not window or not s.wait_logged(r"Page shown: (albumsFavorites)", mark):
            print("no favourites page")
            raise SystemExit(1)
        body(window, mark)
    finally:
        s.stop(run)


def answer_popup(window, title, button, mark):
    place = s.wait_logged(r"Popup buttons \(%s\):[^\n]* %s (\d+,\d+ \d+x\d+);" % (re.escape(title), button), mark)
    if place:
        s.click(window, s.centre(place))
    return bool(place)


def backed_up(window, mark):
    client, _ = paired_client(s.log_text, log_path, "restore-phone", "F")
    status, _ = client.curl("POST", "/favorites/album", form={"album_id": album})
    print("favourite", status)
    status, _ = client.curl("POST", "/settings/local/backup", form={"file": backup})
    print("backup", status)

    def written():
        try:
            with open(backup, encoding="utf-8") as f:
                return json.load(f).get("favorites", {}).get("albums")
        except (OSError, ValueError):
            return None
    albums = until(written, 60)
    print("backed-up albums", [a.get("title") for a in albums or []])
    answer_popup(window, "Library backup", "popupButton0", mark)
    status, _ = client.curl("DELETE", "/favorites/album", form={"album_id": album})
    print("favourite taken away", status)


def restored(window, mark):
    # The page is up and has answered: nothing is a favourite any more.
    shown_empty = not s.logged_after(mark, TILE)
    client, frames = paired_client(s.log_text, log_path, "restore-phone", "F")
    if frames is None:
        print("no companion app", client.problems)
        raise SystemExit(1)
    print("before the restore", "no album" if shown_empty and not s.logged_after(mark, TILE) else "an album")
    step = len(s.log_text())
    status, _ = client.curl("POST", "/settings/local/import", form={"file": backup})
    print("import", status)
    print("restore confirmed", "yes" if answer_popup(window, "Library restore", "popupButton1", step) else "no")
    print("album shown again", "yes" if s.wait_logged(TILE, step) else "no")
    kinds = until(lambda: sorted({f.get("type") for f in frames}) if len(frames) >= 3 else None, 30) or []
    print("events", " ".join("%s %s" % (f.get("type"), f.get("stackViewType")) for f in frames), "kinds", kinds)
    s.shot("restored-favourites.png")


open(log_path, "a").close()
# Read before the program holds its library.
album = s.sqlite("SELECT album_id FROM albums WHERE title = 'First Record'")
run_on_favourites(backed_up)
print("favourites left", s.sqlite("SELECT COUNT(*) FROM albums WHERE favorite_date IS NOT NULL"))
run_on_favourites(restored)
