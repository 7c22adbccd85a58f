#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks
# whose start view is the library's tracks. The header's metadata button opens the panel; a
# click on the first row and Ctrl+A select all three tracks, whose titles differ; a genre typed
# into the panel and saved reaches every file and leaves each title as it was; the track-number
# field, read as an assistive technology reads it, shows no one track's number but the
# several-values text. Then a click on
# the second row alone and a new track number saved reach that file. After the quit sqlite3
# reads the library.
# Usage: metadata_tracks_edit_session.sh PROGRAM LOG MUSIC LIBRARY SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 screenshot=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

start_program "Table shown: 3 rows"
open_metadata_panel
select_all_track_rows
echo "three selected"
# What a reader hears of the track-number field for the three: no one track's number.
echo "track field $(/usr/bin/python3 "$(dirname "$0")/accessible_field.py" Track)"
window_shot root "$screenshot"
type_in_track_panel_and_save generalGenre "Ambient"
echo "genres $(settled "Ambient|Ambient|Ambient" file_tags GENRE)"
echo "titles $(settled "first|second|third" file_tags TITLE)"

click_track_row 1
type_in_track_panel_and_save generalTrackNumber "7"
echo "numbers $(settled "1|7|3" file_tags TRACKNUMBER)"

quit_program
echo "library $(sqlite3 "$library" "SELECT group_concat(title || ' ' || genre || ' ' || track_number, '|') FROM (SELECT * FROM tracks ORDER BY track_id)")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
trap - EXIT
