#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks,
# an MP3 and an M4A of one album, whose start view is the library's tracks. The header's
# metadata button opens the panel; a click on the MP3's row, a new title typed and Save write
# it into the MP3, then the same on the M4A; mutagen reads both files. After the quit sqlite3
# reads the library.
# Usage: metadata_other_formats_session.sh PROGRAM LOG MUSIC LIBRARY
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

# The title and album mutagen reads from FILE.
tags_of() {
  /usr/bin/python3 -c 'import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); print(f["title"][0] + "|" + f["album"][0])' "$1"
}

# The start's folder scan adds the two files made after the library.
start_program "Table shown: 5 rows"
open_metadata_panel
click_track_row 3
type_in_track_panel_and_save generalTitle "Fourth Song"
echo "mp3 $(tags_of "$music/4.mp3")"
click_track_row 4
type_in_track_panel_and_save generalTitle "Fifth Song"
echo "m4a $(tags_of "$music/5.m4a")"

quit_program
echo "library $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM (SELECT title FROM tracks ORDER BY track_number)")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
trap - EXIT
