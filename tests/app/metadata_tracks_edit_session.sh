#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks
# whose start view is the library's tracks. The header's metadata button opens the panel; a
# click on the first row and Ctrl+A select all three tracks, whose titles differ; a genre typed
# into the panel and saved reaches every file and leaves each title as it was. Then a click on
# the second row alone and a new track number saved reach that file. After the quit sqlite3
# reads the library.
# Usage: metadata_tracks_edit_session.sh PROGRAM LOG MUSIC LIBRARY SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 screenshot=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

pid=""
trap '[ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT

# Tag NAME of every file, in file order, on one line.
file_tags() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --show-tag="$1" "$f" | sed "s/^$1=//"
  done | paste -sd'|'
}

# The screen point of control NAME of the track panel, which floats in a window of its own.
panel_point() {
  local wx wy cx cy
  read -r wx wy < <(grep -o 'Metadata panel controls: window [0-9-]*,[0-9-]*' "$log" | tail -n1 |
    awk '{ split($5, p, ","); print p[1], p[2] }')
  read -r cx cy < <(control_centre "Metadata panel controls:" "$1")
  echo $((wx + cx)) $((wy + cy))
}

# A click on row ROW (from 0) of the table.
click_row() {
  local x y
  read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
  xdotool mousemove --sync $((x + 120)) $((y + 35 + 41 * $1 + 20)) click 1
}

# TEXT typed over field FIELD and saved with Save, which shows with the first key.
type_and_save() {
  local places saves x y
  places=$(grep -c -F "Metadata panel controls:" "$log")
  saves=$(grep -c -F "Track panel save finished" "$log" || true)
  read -r x y < <(panel_point "$1")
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
wait_for "Table shown: 3 rows"
window=$(find_main_window)
answer_debug_logs_popup "$window"

read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
wait_for "Side panel metadata at 1:"
click_row 0
wait_for "Metadata panel controls:"
places=$(grep -c -F "Metadata panel controls:" "$log")
xdotool key ctrl+a
wait_for_nth "Metadata panel controls:" $((places + 1))
echo "three selected"
import -window root "$screenshot"
type_and_save generalGenre "Ambient"
echo "genres $(file_tags GENRE)"
echo "titles $(file_tags TITLE)"

places=$(grep -c -F "Metadata panel controls:" "$log")
click_row 1
wait_for_nth "Metadata panel controls:" $((places + 1))
type_and_save generalTrackNumber "7"
echo "numbers $(file_tags TRACKNUMBER)"

kill "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "exit $status"
echo "library $(sqlite3 "$library" "SELECT group_concat(title || ' ' || genre || ' ' || track_number, '|') FROM (SELECT * FROM tracks ORDER BY track_id)")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
trap - EXIT
