#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album, a listener on the accessibility bus hearing what a screen reader is told unasked.
# EDITOR "track" edits the second track's title, "tracks" the genre of all three, "album" the
# album's title, "artist" the name of the tracks' artist; just before Save, DAMAGE happens to the files the library read: "none",
# "cut-one" (the second file cut to 100 bytes, no file the tag writer opens), "cut-all", "link-gone" (the target of the
# link the second file is removed), "readonly-file" (the second file made read-only) or "readonly-folder" (the music folder made read-only);
# "shared" damages nothing, the library holding a cue sheet's two tracks beside the three plain ones, which the
# save leaves as the panel said beforehand. For the read-only damages the program runs without the capabilities
# that let the superuser write any file. The program is then quit, and every notice it gave is printed once it
# has left the bus.
# Usage: metadata_save_heard_session.sh PROGRAM LOG MUSIC LIBRARY EDITOR DAMAGE
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 editor=$5 damage=$6

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

damage_files() {
  # The start's walk of the folder ends first: a walk that comes to the folder after the damage
  # finds a file gone and takes its track out of the selection the panel is editing, so the
  # damage would be the walk's to find instead of the save's.
  wait_for "Local Library Sync: sync complete for folder"
  case "$damage" in
    none) ;;
    cut-one) truncate -s 100 "$music/2.flac" ;;
    cut-all) for n in 1 2 3; do truncate -s 100 "$music/$n.flac"; done ;;
    readonly-file) chmod a-w "$music/2.flac" ;;
    # The second file is a link to one outside the music folder, which the library does not watch.
    link-gone) rm "$(readlink "$music/2.flac")" ;;
    readonly-folder) chmod a-w "$music" ;;
    shared) ;;
    *) echo "no damage $damage"; exit 2 ;;
  esac
}

case "$damage" in
  # The superuser's program held to the files' permissions, as any user's is.
  readonly-*) PROGRAM_WRAPPER="setpriv --bounding-set -dac_override,-dac_read_search --" ;;
esac
rows=3
[ "$damage" = shared ] && rows=5
if [ "$editor" = album ] || [ "$editor" = artist ]; then start_program "Grid tiles: tile0 "; else start_program "Table shown: $rows rows"; fi
coproc heard { exec /usr/bin/python3 "$(dirname "$0")/notices_heard.py"; }
# Its output kept open past its end, which unsets the coproc's variables.
exec {notices_from}<&"${heard[0]}" {notices_to}>&"${heard[1]}"
read -r -t 60 -u "$notices_from" line || line="the listener said nothing"
[ "$line" = listening ] || { echo "$line"; exit 1; }
# The artists page opens with the panel open (the library remembers it so); the others open it
# from the header's button.
if [ "$editor" = artist ]; then wait_for "Side panel metadata at 1:"; else open_metadata_panel; fi

# A click on the grid's first tile turns the panel to its item; the panel logs TITLE then.
click_first_tile_for() {
  local tx ty
  read -r tx ty < <(grep -o "Grid tiles: tile0 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" "$log" | tail -n1 |
    awk '{ split($4, p, ","); split($5, s, "x"); print p[1] + s[1] - 20, p[2] + 40 }')
  xdotool mousemove --window "$window" "$tx" "$ty" click 1
  wait_for "$1"
}

# Everything heard before the save is read and set aside.
mark_notices() {
  echo mark >&"$notices_to"
  while read -r -t 60 -u "$notices_from" line; do
    [ "$line" = mark ] && return 0
  done
  echo "the listener never came to the mark"
  exit 1
}

case "$editor" in
  track)
    click_track_row 1
    mark_notices
    damage_files
    type_in_track_panel_and_save generalTitle "Ode to Joy"
    ;;
  tracks)
    select_all_track_rows
    mark_notices
    damage_files
    type_in_track_panel_and_save generalGenre "Ambient"
    ;;
  album)
    click_first_tile
    mark_notices
    damage_files
    saves=$(logged_count "Album panel save finished")
    save_album_title "Second Pressing"
    wait_for_nth "Album panel save finished" $((saves + 1))
    ;;
  artist)
    # The artists page's first tile: the artist of the three tracks.
    click_first_tile_for "Metadata artist panel controls:"
    mark_notices
    damage_files
    saves=$(logged_count "Artist panel save finished")
    places=$(logged_count "Metadata artist panel controls:")
    click_panel_control "Metadata artist panel controls:" artistName
    wait_for_keys artistName
    xdotool key ctrl+a
    xdotool type --delay 30 "The Renamed"
    # Save shows once the artist holds a change, and the panel logs its places again.
    wait_for_nth "Metadata artist panel controls:" $((places + 1))
    click_panel_control "Metadata artist panel controls:" metadataSaveButton
    wait_for_nth "Artist panel save finished" $((saves + 1))
    ;;
  *) echo "no editor $editor"; exit 2 ;;
esac
echo "saved"
# The first notice after the save that is not a page's title, then the quit: whatever else the
# save told comes before the program leaves the bus. The start page's title, told late on a
# loaded machine, is no word of the save. Every notice is printed, a page's title among them.
notices=()
while read -r -t 60 -u "$notices_from" line; do
  case "$line" in
    "notice Tracks" | "notice Albums" | "notice Artists") notices+=("${line#notice }") ;;
    notice\ *) notices+=("${line#notice }"); break ;;
  esac
done
quit_program >/dev/null
while read -r -t 60 -u "$notices_from" line; do
  case "$line" in
    notice\ *) notices+=("${line#notice }") ;;
    gone) break ;;
  esac
done
[ "$line" = gone ] || echo "the listener never saw the program go"
printf 'heard %s\n' "${notices[@]}"
echo "heard all"
trap - EXIT
