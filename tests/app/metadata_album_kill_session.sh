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

leftovers() {
  find "$music" -maxdepth 1 -name '.*.tag*-*' | wc -l
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
# The save keeps each file's copy until the library took the change: the kill lands while
# they are there. A save that ends before one is seen is made again with another title.
caught=""
for attempt in 1 2 3 4 5; do
  finished=$(logged_count "Album panel save finished")
  save_album_title "Cut Short $attempt"
  for _ in $(seq 1 20000); do
    [ "$(leftovers)" -gt 0 ] && { caught=1; break; }
    [ "$(logged_count "Album panel save finished")" -gt "$finished" ] && break
  done
  [ -n "$caught" ] && break
  wait_for_nth "Album panel save finished" $((finished + 1))
done
kill -KILL "$pid"
wait "$pid" || true
pid=""
[ "$(leftovers)" -gt 0 ] && echo "copies left by the kill"

start_program "Grid tiles: tile0 "
wait_for "removed the copy a cut-short tag save left"
# The folder's scan removes every copy before it ends.
wait_for "Local Library Sync: sync complete for folder"
echo "copies after the start $(leftovers)"
whole=0
for i in $(seq 1 "$count"); do
  flac -s -t "$music/$i.flac" 2>/dev/null && whole=$((whole + 1))
done
echo "files whole $whole"
quit_program
trap - EXIT
