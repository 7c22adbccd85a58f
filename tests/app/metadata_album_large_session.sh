#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of many
# FLAC tracks, on the albums page. The header's metadata button opens the panel, a click on
# the album's tile turns it to the album, a new album title is saved with Save; the save
# ends, every file takes the title, and after the quit sqlite3 reads the library.
# Usage: metadata_album_large_session.sh PROGRAM LOG MUSIC LIBRARY COUNT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 count=$5

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

# How many files hold each album title, as metaflac reads them.
file_albums() {
  for i in $(seq 1 "$count"); do
    metaflac --show-tag=ALBUM "$music/$i.flac" | sed 's/^ALBUM=//'
  done | sort | uniq -c | awk '{ $1 = $1; print }' | paste -sd'|'
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
echo "album panel shown"

save_album_title "Large Pressing"
echo "save clicked"
# Every file is written before the library step; the save's own lines mark its way.
timeout 180 grep -q -m1 -F -- "Album panel save finished" <(tail -n +1 -F "$log" 2>/dev/null) ||
  { echo "never logged within 180 s: Album panel save finished"; log_tail; exit 1; }
echo "save logged $(grep -c -F 'Album save: ' "$log")"
echo "saved files $(file_albums)"

quit_program
echo "library albums $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM albums")"
trap - EXIT
