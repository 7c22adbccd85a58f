#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of many
# FLAC tracks, on the albums page. A new album title is saved from the album panel and the
# program is killed while the save still keeps the files' copies beside them; started again,
# it settles the save cut short, tells so in its window, no copy is left, and every file
# decodes with its checksums whole.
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
# The save keeps each file's copy until the library took the change: the program is stopped
# the moment the first copy appears, so the kill lands while the copies are there however
# slowly the session runs beside it.
coproc watch { /usr/bin/python3 "$(dirname "$0")/stop_at_new_file.py" "$music" .tagkeep- "$pid"; }
# Bash forgets a coprocess's descriptors once it ends: its last line is read from a copy.
exec {from_watch}<&"${watch[0]}"
read -r watching <&"$from_watch"
[ "$watching" = watching ] || { echo "no watch on the music folder: $watching"; exit 1; }
save_album_title "Cut Short"
read -r stopped <&"$from_watch" || stopped=""
case "$stopped" in
  stopped*) ;;
  *) echo "the save was never seen keeping a copy: ${stopped:-the watch ended}"; exit 1 ;;
esac
kill -KILL "$pid"
wait "$pid" || true
pid=""
[ "$(leftovers)" -gt 0 ] && echo "copies left by the kill"

start_program "Grid tiles: tile0 "
# The start settles the save before any scan: the kept originals go back over their files and
# the other copies go.
wait_for "Tag save journal: a save cut short"
# The user is told in the window that the change was not kept and its files were put back.
answer_popup "$window" "A save of tags was not finished" 2
echo "told the save was not kept"
# The folder's scan finds no copy left to remove.
wait_for "Local Library Sync: sync complete for folder"
echo "copies after the start $(leftovers)"
whole=0
for i in $(seq 1 "$count"); do
  flac -s -t "$music/$i.flac" 2>/dev/null && whole=$((whole + 1))
done
echo "files whole $whole"
quit_program
trap - EXIT
