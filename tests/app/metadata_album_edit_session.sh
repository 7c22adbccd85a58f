#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album, on the albums page. The header's metadata button opens the panel, a click on the
# album's tile turns it to the album, a new album title typed into its General page is saved
# with Save; every file takes it and the albums grid shows it. Ctrl+Z in the main window then
# takes the save back from the files. After the quit sqlite3 reads the library.
# Usage: metadata_album_edit_session.sh PROGRAM LOG MUSIC LIBRARY SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 screenshot=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

panel="Metadata album panel controls:"

# The album tag of every file, in track order, on one line.
file_albums() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --show-tag=ALBUM "$f" | sed 's/^ALBUM=//'
  done | paste -sd'|'
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
echo "album panel shown"

save_album_title "Second Pressing"
wait_for "Album panel save finished"
echo "saved files $(file_albums)"
window_shot root "$screenshot"
echo "screenshot written"
# Back on the albums page, the grid's tile carries the new title.
read -r bx by < <(control_centre "Main window header:" backButton)
shown=$(logged_count "Page shown: albumsList")
xdotool mousemove --window "$window" "$bx" "$by" click 1
wait_for_nth "Page shown: albumsList" $((shown + 1))
wait_for_nth "Grid shows 1 tiles" 2
window_shot root "${screenshot%.png}-grid.png"

xdotool windowfocus --sync "$window"
undone=$(logged_count "Undo menu: ")
xdotool key ctrl+z
# The undo has rewritten the files and the rows once the menu says it ran.
wait_for_nth "Undo menu: " $((undone + 1))
echo "undone files $(file_albums)"

quit_program
echo "library albums $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM albums")"
echo "library tracks $(sqlite3 "$library" "SELECT count(DISTINCT album_id) FROM tracks")"
trap - EXIT
