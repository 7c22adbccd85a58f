#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks
# whose start view is the library's tracks, twice (the library is the program's alone while
# it runs, so sqlite3 reads it after each quit).
# First run: the header's metadata button opens the panel, a click selects the second track,
# a new title typed into its field is saved with Save while the field still has the keyboard.
# Second run: the panel is open from the start; another title is saved, then Ctrl+Z takes
# that save back.
# Usage: metadata_panel_session.sh PROGRAM LOG FILE LIBRARY SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 file=$3 library=$4 screenshot=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

title_of_file() { metaflac --show-tag=TITLE "$file" | sed 's/^TITLE=//'; }
title_in_library() { sqlite3 "$library" "SELECT title FROM tracks WHERE track_number = 2"; }

# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

# A click on the second row selects it; the panel turns to that track.
select_second_track() {
  local x y
  read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
  xdotool mousemove --sync $((x + 120)) $((y + 35 + 41 + 20)) click 1
  wait_for "Metadata panel controls:"
}

# The screen point of control NAME of the track panel, which floats in a window of its own:
# the panel logs that window's place on the screen, then its controls' places in it.
panel_point() {
  local wx wy cx cy
  read -r wx wy < <(grep -o 'Metadata panel controls: window [0-9-]*,[0-9-]*' "$log" | tail -n1 |
    awk '{ split($5, p, ","); print p[1], p[2] }')
  read -r cx cy < <(control_centre "Metadata panel controls:" "$1")
  echo $((wx + cx)) $((wy + cy))
}

# TITLE typed over the old one; Save shows with the first key and is clicked while the field
# still has the keyboard.
type_title_and_save() {
  local places tx ty sx sy saves
  places=$(grep -c -F "Metadata panel controls:" "$log")
  saves=$(grep -c -F "Track panel save finished" "$log" || true)
  read -r tx ty < <(panel_point generalTitle)
  xdotool mousemove --sync "$tx" "$ty" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$1"
  wait_for_nth "Metadata panel controls:" $((places + 1))
  read -r sx sy < <(panel_point metadataSaveButton)
  xdotool mousemove --sync "$sx" "$sy" click 1
  wait_for_nth "Track panel save finished" $((saves + 1))
}

start_program "Table shown: 3 rows"
# The header's metadata button opens the panel in a window of its own.
read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
wait_for "Side panel metadata at 1:"
echo "panel shown"
select_second_track
window_shot root "$screenshot"
echo "screenshot written"
type_title_and_save "Ode to Joy"
echo "saved file $(settled "Ode to Joy" title_of_file)"
quit_program
echo "saved library $(title_in_library)"
echo "panel open $(sqlite3 "$library" "SELECT value FROM preferences WHERE name = 'MetadataIsPanelOpen'")"

start_program "Table shown: 3 rows"
# The panel comes back open.
wait_for "Side panel metadata at 1:"
echo "panel reopened"
select_second_track
type_title_and_save "Hymn"
echo "saved again file $(settled Hymn title_of_file)"
# The main window's Undo takes the save back, file and row; the panel then shows the row again.
places=$(grep -c -F "Metadata panel controls:" "$log")
xdotool windowfocus --sync "$window"
xdotool key ctrl+z
wait_for_nth "Metadata panel controls:" $((places + 1))
echo "undone file $(settled "Ode to Joy" title_of_file)"
quit_program
echo "undone library $(title_in_library)"
trap - EXIT
