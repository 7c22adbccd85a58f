#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album and one artist, twice (the library is the program's alone while it runs, so
# sqlite3 reads and changes it between the runs).
# First run, on the albums page: the header's metadata button opens the panel, a click on the
# album's tile turns it to the album, its Artwork tab's load button opens the image chooser,
# PICTURE is typed into it, and Save writes the cover into the files and the library.
# Second run, on the artists page: the artist's tile, its Picture tab, the same chooser and Save
# give the artist that picture in the library.
# Usage: metadata_pictures_session.sh PROGRAM LOG MUSIC LIBRARY PICTURE SCREENSHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 picture=$5 screenshot=$6

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

click_at() {
  xdotool mousemove --sync "$1" "$2" click 1
}

# PICTURE typed into the chooser titled TITLE and confirmed with Return (a completion list may
# take the first one): Return again until the chooser has gone.
choose_picture() {
  local dialog
  dialog=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1) || true
  [ -n "$dialog" ] || { echo "no chooser: $1"; exit 1; }
  # Without a window manager the chooser is given the keyboard directly, and the keys go
  # through the display to the window that has it: sent to a window by name, a release after a
  # press that moved the keyboard would leave the key held in the X server.
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  [ "$(xdotool getwindowfocus -f)" = "$dialog" ] || { echo "the chooser never had the keyboard"; exit 1; }
  # The path goes in through the clipboard, replacing what the field held: one key chord, where
  # a path typed key by key was seen to arrive changed under load. The chord waits until the
  # clipboard reads back the path.
  printf '%s' "$picture" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  for _ in $(seq 1 600); do
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$picture" ] && break
  done
  xdotool key --clearmodifiers ctrl+a ctrl+v
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1" >/dev/null 2>&1 || return 0
    xdotool key Return
    # Each search asks the X server again; the chooser goes once it has read its Return.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      xdotool search --onlyvisible --name "^$1" >/dev/null 2>&1 || return 0
    done
  done
  echo "the chooser stayed open"
  exit 1
}

# Opens the panel (unless it opened with the window: OPEN), turns it to the first tile's item
# and waits for the panel titled TITLE.
open_first_tile_in_panel() {
  local mx my tx ty
  if [ "${2:-}" != open ]; then
    read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
    xdotool mousemove --window "$window" "$mx" "$my" click 1
  fi
  wait_for "Side panel metadata at 1:"
  # The panel floats over the content's left edge: the tile's cover is clicked near its right.
  read -r tx ty < <(grep -o "Grid tiles: tile0 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" "$log" | tail -n1 |
    awk '{ split($4, p, ","); split($5, s, "x"); print p[1] + s[1] - 20, p[2] + 40 }')
  xdotool mousemove --window "$window" "$tx" "$ty" click 1
  wait_for "$1"
}

# Picks page FRACTION % across the panel TITLE's page selector and clicks its button BUTTON
# until the chooser titled CHOOSER shows. A panel just turned to another item logs its places
# again on its own, so the line awaited after the selector's click can be that one, and under
# load both clicks were seen to go by while the panel was still turning, with no chooser. The
# main window takes no click while the chooser is open, so a click again never opens two.
open_chooser() {
  local title=$1 fraction=$2 button=$3 chooser=$4 places x y
  for attempt in 1 2 3 4 5; do
    places=$(grep -c -F -- "$title" "$log")
    read -r x y < <(panel_point "$title" metadataPageSelector "$fraction")
    click_at "$x" "$y"
    logged_within 30 "$title" $((places + 1)) || true
    read -r x y < <(panel_point "$title" "$button")
    click_at "$x" "$y"
    if timeout 30 xdotool search --sync --onlyvisible --name "^$chooser" >/dev/null 2>&1; then
      [ "$attempt" = 1 ] || echo "chooser shown at click $attempt" >&2
      return 0
    fi
  done
  echo "no chooser: $chooser"
  exit 1
}

# Loads the picture through the chooser titled CHOOSER opened with the button BUTTON on page
# FRACTION % of the panel TITLE, and saves; waits for the save's end, logged as DONE.
load_and_save() {
  local title=$1 fraction=$2 chooser=$3 done=$4 button=$5 changed=$6 x y
  open_chooser "$title" "$fraction" "$button" "$chooser"
  choose_picture "$chooser"
  # Save shows once the picture was decoded and reached the editor, which logs its places
  # before the change.
  wait_for "$changed"
  read -r x y < <(panel_point "$title" metadataSaveButton)
  click_at "$x" "$y"
  wait_for "$done"
}

start_program "Grid tiles: tile0 "
open_first_tile_in_panel "Metadata album panel controls:"
echo "album panel shown"
load_and_save "Metadata album panel controls:" 50 "Select new album art image" "Album panel save finished" artworkChangeButton "Album panel artwork changed"
window_shot root "$screenshot"
echo "screenshot written"
for f in "$music"/1.flac "$music"/3.flac; do
  metaflac --export-picture-to="$f.cover" "$f"
  echo "file cover $(head -c 3 "$f.cover" | od -An -tx1 | tr -d ' \n')"
done
quit_program
echo "library cover $(sqlite3 "$library" "SELECT hex(substr(i.data, 1, 3)) FROM albums a JOIN images i ON i.image_id = a.frontcover_image_id")"

sqlite3 "$library" "UPDATE preferences SET value = 'localArtists' WHERE name = 'SourceListStartupView'"
start_program "Grid tiles: tile0 "
open_first_tile_in_panel "Metadata artist panel controls:" open
echo "artist panel shown"
load_and_save "Metadata artist panel controls:" 75 "Select new artist picture image" "Artist panel save finished" pictureChangeButton "Artist panel picture changed"
quit_program
echo "artist picture $(sqlite3 "$library" "SELECT a.name || ' ' || hex(substr(i.data, 1, 3)) FROM artists a JOIN images i ON i.image_id = a.image_id")"
trap - EXIT
