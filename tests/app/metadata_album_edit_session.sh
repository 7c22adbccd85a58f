#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album, on the albums page. The header's metadata button opens the panel, a click on the
# album's tile turns it to the album, a new album title typed into its General page is saved
# with Save; every file and the library's one album take it. Ctrl+Z in the main window then
# takes the save back from the files. After the quit sqlite3 reads the library.
# Usage: metadata_album_edit_session.sh PROGRAM LOG MUSIC LIBRARY SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 screenshot=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

pid=""
trap '[ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT

# The album tag of every file, in track order, on one line.
file_albums() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --show-tag=ALBUM "$f" | sed 's/^ALBUM=//'
  done | paste -sd'|'
}

# The screen point of control NAME on the last album panel line: the line gives the panel
# window's place on the screen, then the control's place in that window.
panel_point() {
  local title="Metadata album panel controls:" wx wy x y
  read -r wx wy < <(grep -o -- "$title window [0-9-]*,[0-9-]*" "$log" | tail -n1 |
    awk '{ n = split($0, f, " "); split(f[n], p, ","); print p[1], p[2] }')
  read -r x y < <(control_centre "$title" "$1")
  echo $((wx + x)) $((wy + y))
}

: >"$log"
${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
pid=$!
wait_for "Main window shown"
wait_for "Grid tiles: tile0 "
window=$(find_main_window)
answer_debug_logs_popup "$window"

read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
wait_for "Side panel metadata at 1:"
# The panel floats over the content's left edge: the tile's cover is clicked near its right.
read -r tx ty < <(grep -o "Grid tiles: tile0 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" "$log" | tail -n1 |
  awk '{ split($4, p, ","); split($5, s, "x"); print p[1] + s[1] - 20, p[2] + 40 }')
xdotool mousemove --window "$window" "$tx" "$ty" click 1
wait_for "Metadata album panel controls:"
echo "album panel shown"

places=$(grep -c -F "Metadata album panel controls:" "$log")
read -r x y < <(panel_point albumTitle)
xdotool mousemove --sync "$x" "$y" click 1
xdotool key ctrl+a
xdotool type --delay 30 "Second Pressing"
# Return hands the title to the album: Save shows, and the panel logs its places again.
xdotool key Return
wait_for_nth "Metadata album panel controls:" $((places + 1))
read -r x y < <(panel_point metadataSaveButton)
xdotool mousemove --sync "$x" "$y" click 1
wait_for "Album panel save finished"
echo "saved files $(file_albums)"
import -window root "$screenshot"
echo "screenshot written"
# Back on the albums page, the grid's tile carries the new title.
read -r bx by < <(control_centre "Main window header:" backButton)
shown=$(grep -c -F "Page shown: albumsList" "$log")
xdotool mousemove --window "$window" "$bx" "$by" click 1
wait_for_nth "Page shown: albumsList" $((shown + 1))
wait_for_nth "Grid shows 1 tiles" 2
import -window root "${screenshot%.png}-grid.png"

xdotool windowfocus --sync "$window"
xdotool key ctrl+z
for _ in $(seq 1 600); do
  [ "$(file_albums)" = "Record|Record|Record" ] && break
  wait_for_nth "Metadata album panel controls:" $(($(grep -c -F "Metadata album panel controls:" "$log") + 1))
done
echo "undone files $(file_albums)"

kill "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "exit $status"
echo "library albums $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM albums")"
echo "library tracks $(sqlite3 "$library" "SELECT count(DISTINCT album_id) FROM tracks")"
trap - EXIT
