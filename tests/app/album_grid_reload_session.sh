#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three albums, one a
# year, on the albums page grouped by year. The first album's title saved from the metadata
# panel reaches the grid, which stays on screen and redraws only the section of that album's
# year.
# Usage: album_grid_reload_session.sh PROGRAM LOG MUSIC
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

reloaded="Grid reloaded "

start_program "Grid tiles: tile0 "
wait_for "$reloaded"
echo "first fill: $(grep -o -- "$reloaded.*" "$log" | head -n1)"
mark=$(wc -l <"$log")
# Another program retags the first album's file: the library follows the music folder.
metaflac --remove-tag=ALBUM --set-tag=ALBUM=Aleph "$music/1.flac"
# Reloads that found nothing changed (the page settling, the sync starting) are passed over.
line=$(timeout 60 grep -m1 -o -E -- "${reloaded}(every section|sections [0-9]).*" <(tail -n +$((mark + 1)) -F "$log")) ||
  { echo "never logged a reload after the retag"; exit 1; }
echo "after the retag: $line"
quit_program
trap - EXIT
