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
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

panel="Metadata album panel controls:"

# The number of pictures in every file, in track order, on one line.
file_pictures() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --list --block-type=PICTURE "$f" | grep -c "^METADATA block" || true
  done | paste -sd'|'
}

# KEY pressed in the artwork well changes the cover; Save writes the change.
change_and_save() {
  local changes saves
  changes=$(logged_count "Album panel artwork changed")
  saves=$(logged_count "Album panel save finished")
  click_panel_control "$panel" albumArtwork
  xdotool key "$1"
  wait_for_nth "Album panel artwork changed" $((changes + 1))
  click_panel_control "$panel" metadataSaveButton
  wait_for_nth "Album panel save finished" $((saves + 1))
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
echo "pictures before $(file_pictures)"

places=$(logged_count "$panel")
click_panel_control "$panel" metadataPageSelector 50
wait_for_nth "$panel" $((places + 1))
# The picture waits on the clipboard, served until the session ends.
xclip -quiet -selection clipboard -t image/png -i "$picture" >/dev/null 2>&1 &
clipboard=$!
trap 'kill "$clipboard" 2>/dev/null || true; [ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT
for _ in $(seq 1 600); do
  xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png && break
done
change_and_save ctrl+v
echo "pictures pasted $(file_pictures)"
change_and_save Delete
echo "pictures deleted $(file_pictures)"

quit_program
echo "library cover $(sqlite3 "$library" "SELECT ifnull(frontcover_image_id, 'none') FROM albums")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
kill "$clipboard" 2>/dev/null || true
trap - EXIT
