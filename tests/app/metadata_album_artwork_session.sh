#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
  local changes
  changes=$(logged_count "Album panel artwork changed")
  click_panel_control "$panel" albumArtwork
  xdotool key "$1"
  wait_for_nth "Album panel artwork changed" $((changes + 1))
  save_album_panel
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
echo "pictures before $(file_pictures)"

# The Artwork page, as the panel says once it shows it: its places line alone cannot tell, as
# the panel just turned to the album writes one on its own, and a click that came while it was
# still turning went by. The selector is clicked again until the page shows.
turned=""
for attempt in 1 2 3; do
  pages=$(logged_count "Album panel page 1 shown")
  click_panel_control "$panel" metadataPageSelector 50
  if logged_within 30 "Album panel page 1 shown" $((pages + 1)); then
    turned=1
    break
  fi
done
[ -n "$turned" ] || { echo "never logged: Album panel page 1 shown"; exit 1; }
# The picture waits on the clipboard, served until the session ends.
xclip -quiet -selection clipboard -t image/png -i "$picture" >/dev/null 2>&1 &
clipboard=$!
trap 'kill "$clipboard" 2>/dev/null || true; [ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT
# Ctrl+V before the clipboard offers the picture pastes nothing.
timeout 60 bash -c 'until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png; do :; done' ||
  { echo "the clipboard never offered image/png"; exit 1; }
change_and_save ctrl+v
echo "pictures pasted $(settled "1|1|1" file_pictures)"
change_and_save Delete
echo "pictures deleted $(settled "0|0|0" file_pictures)"

quit_program
echo "library cover $(sqlite3 "$library" "SELECT ifnull(frontcover_image_id, 'none') FROM albums")"
echo "library albums $(sqlite3 "$library" "SELECT count(*) FROM albums")"
kill "$clipboard" 2>/dev/null || true
trap - EXIT
