#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks
# whose start view is the library's tracks. Return on the second row plays the three from it;
# the header's metadata button opens the panel, and a new title for that row is saved from it.
# The header's play-queue button then opens the queue, whose rows are read as an assistive
# technology reads them.
# Usage: metadata_queue_title_session.sh PROGRAM LOG MUSIC LIBRARY
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

start_program "Table shown: 3 rows"
click_track_row 1
xdotool key Return
wait_for "Table play from row 1"
echo "playing from the second row"
open_metadata_panel
type_in_track_panel_and_save generalTitle "Renamed Second"
echo "titles $(settled "first|Renamed Second|third" file_tags TITLE)"
read -r qx qy < <(control_centre "Main window header:" playQueueButton)
shown=$(logged_count "Page shown: tracksPlayQueue")
xdotool mousemove --window "$window" "$qx" "$qy" click 1
wait_for_nth "Page shown: tracksPlayQueue" $((shown + 1))
echo "queue rows $(/usr/bin/python3 "$(dirname "$0")/accessible_cells.py" "first|second|third|Renamed Second" \
  "first|Renamed Second|third")"
quit_program
echo "library $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM (SELECT * FROM tracks ORDER BY track_id)")"
trap - EXIT
