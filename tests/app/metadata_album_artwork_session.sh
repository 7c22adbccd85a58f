#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album, on the albums page. The header's metadata button opens the panel, a click on the
# album's tile turns it to the album; on its Artwork tab a picture pasted into the well with
# Ctrl+V and saved becomes every file's cover, then Delete in the well and Save take the cover
# out of every file. After the quit sqlite3 reads the library.
# Usage: metadata_album_artwork_session.sh PROGRAM LOG MUSIC LIBRARY PICTURE
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 picture=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

pid=""
clipboard=""
trap '[ -z "$clipboard" ] || kill "$clipboard" 2>/dev/null || true; [ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT

title="Metadata album panel controls:"

# The number of pictures in every file, in track order, on one line.
file_pictures() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --list --block-type=PICTURE "$f" | grep -c "^METADATA block" || true
  done | paste -sd'|'
}

# The screen point FRACTION % across control NAME (its centre without FRACTION).
panel_point() {
  local wx wy x y w h
  read -r wx wy < <(grep -o -- "$title window [0-9-]*,[0-9-]*" "$log" | tail -n1 |
    awk '{ n = split($0, f, " "); split(f[n], p, ","); print p[1], p[2] }')
  read -r x y w h < <(grep -o -- "$title.*" "$log" | tail -n1 | grep -o " $1 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print p[1], p[2], s[1], s[2] }')
  echo $((wx + x + w * ${2:-50} / 100)) $((wy + y + h / 2))
}

click_control() {
  local x y
  read -r x y < <(panel_point "$@")
  xdotool mousemove --sync "$x" "$y" click 1
}

# KEY pressed in the artwork well changes the cover; Save writes the change.
change_and_save() {
  local changes saves
  changes=$(grep -c -F "Album panel artwork changed" "$log" || true)
  saves=$(grep -c -F "Album panel save finished" "$log" || true)
  click_control albumArtwork
  xdotool key "$1"
  wait_for_nth "Album panel artwork changed" $((changes + 1))
  click_control metadataSaveButton
  wait_for_nth "Album panel save finished" $((saves + 1))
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
read -r tx ty < <(grep -o "Grid tiles: tile0 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" "$log" | tail -n1 |
  awk '{ split($4, p, ","); split($5, s, "x"); print p[1] + s[1] - 20, p[2] + 40 }')
xdotool mousemove --window "$window" "$tx" "$ty" click 1
wait_for "$title"
echo "pictures before $(file_pictures)"

places=$(grep -c -F "$title" "$log")
click_control metadataPageSelector 50
wait_for_nth "$title" $((places + 1))
# The picture waits on the clipboard, served until the session ends.
xclip -quiet -selection clipboard -t image/png -i "$picture" >/dev/null 2>&1 &
clipboard=$!
for _ in $(seq 1 600); do
  xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png && break
done
change_and_save ctrl+v
echo "pictures pasted $(file_pictures)"
change_and_save Delete
echo "pictures deleted $(file_pictures)"

kill "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "exit $status"
echo "library cover $(sqlite3 "$library" "SELECT ifnull(frontcover_image_id, 'none') FROM albums")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
