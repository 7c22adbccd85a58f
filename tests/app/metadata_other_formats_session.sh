#!/usr/bin/env bash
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

pid=""
trap '[ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT

# The title and album mutagen reads from FILE.
tags_of() {
  /usr/bin/python3 -c 'import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); print(f["title"][0] + "|" + f["album"][0])' "$1"
}

panel_point() {
  local wx wy cx cy
  read -r wx wy < <(grep -o 'Metadata panel controls: window [0-9-]*,[0-9-]*' "$log" | tail -n1 |
    awk '{ split($5, p, ","); print p[1], p[2] }')
  read -r cx cy < <(control_centre "Metadata panel controls:" "$1")
  echo $((wx + cx)) $((wy + cy))
}

# A click on row ROW (from 0) of the table turns the panel to its track; TITLE typed over the
# title and saved with Save, which shows with the first key.
retitle_row() {
  local places saves x y
  places=$(grep -c -F "Metadata panel controls:" "$log" || true)
  read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
  xdotool mousemove --sync $((x + 120)) $((y + 35 + 41 * $1 + 20)) click 1
  wait_for_nth "Metadata panel controls:" $((places + 1))
  places=$(grep -c -F "Metadata panel controls:" "$log" || true)
  saves=$(grep -c -F "Track panel save finished" "$log" || true)
  read -r x y < <(panel_point generalTitle)
  xdotool mousemove --sync "$x" "$y" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
  wait_for_nth "Metadata panel controls:" $((places + 1))
  read -r x y < <(panel_point metadataSaveButton)
  xdotool mousemove --sync "$x" "$y" click 1
  wait_for_nth "Track panel save finished" $((saves + 1))
}

: >"$log"
${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
pid=$!
wait_for "Main window shown"
# The start's folder scan adds the two files made after the library.
wait_for "Table shown: 5 rows"
window=$(find_main_window)
answer_debug_logs_popup "$window"

read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
wait_for "Side panel metadata at 1:"
retitle_row 3 "Fourth Song"
echo "mp3 $(tags_of "$music/4.mp3")"
retitle_row 4 "Fifth Song"
echo "m4a $(tags_of "$music/5.m4a")"

kill "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "exit $status"
echo "library $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM (SELECT title FROM tracks ORDER BY track_number)")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
trap - EXIT
