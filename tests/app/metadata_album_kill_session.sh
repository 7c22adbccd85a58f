#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of many
# FLAC tracks, on the albums page. A new album title is saved from the album panel and the
# program is killed while the save still keeps the files' copies beside them; started again,
# its folder scan removes every copy, and every file decodes with its checksums whole.
# Usage: metadata_album_kill_session.sh PROGRAM LOG MUSIC LIBRARY COUNT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 count=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

panel="Metadata album panel controls:"

leftovers() {
  find "$music" -maxdepth 1 -name '.*.tag*-*' | wc -l
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
places=$(logged_count "$panel")
click_panel_control "$panel" albumTitle
xdotool key ctrl+a
xdotool type --delay 30 "Cut Short"
xdotool key Return
wait_for_nth "$panel" $((places + 1))
click_panel_control "$panel" metadataSaveButton
# The save keeps each file's copy until the library took the change: the kill lands while
# the first ones are there.
for _ in $(seq 1 20000); do
  [ "$(leftovers)" -gt 0 ] && break
done
kill -KILL "$pid"
wait "$pid" || true
pid=""
[ "$(leftovers)" -gt 0 ] && echo "copies left by the kill"

start_program "Grid tiles: tile0 "
wait_for "removed the copy a cut-short tag save left"
for _ in $(seq 1 600); do
  [ "$(leftovers)" -eq 0 ] && break
  wait_for_nth "removed the copy a cut-short tag save left" $(($(logged_count "removed the copy") + 1)) || break
done
echo "copies after the start $(leftovers)"
whole=0
for i in $(seq 1 "$count"); do
  flac -s -t "$music/$i.flac" 2>/dev/null && whole=$((whole + 1))
done
echo "files whole $whole"
quit_program
trap - EXIT
