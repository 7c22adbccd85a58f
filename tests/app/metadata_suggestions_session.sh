#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks whose
# genres share their first letter. "B" typed into the genre field of the track panel, turned to
# the three tracks, shows the three genres under it; the highlighted row is told from the others by its pixels, read off
# the screen: the first one at first, the second after Down, the third under the pointer.
# Usage: metadata_suggestions_session.sh PROGRAM LOG SCREENSHOTS
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 shots=$3

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

# The place "X,Y WxH" of suggestion row ROW on the last places line.
row_place() {
  grep -o 'Suggestions places:.*' "$log" | tail -n1 | grep -o " row$1 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" | cut -d' ' -f3-
}

# The colour of the screen pixel at a row's left edge, half way down: the highlight's outline
# there, or the list's ground.
edge_colour() {
  local x y w h
  read -r x y w h < <(row_place "$1" | tr ',x' '  ')
  window_shot root - "1x1+$x+$((y + h / 2))" | grep -o 'srgb([0-9,]*)' | head -n1
}

# Which rows stand out from the others, e.g. "1" when only the second row's edge differs from
# the two others' (which match each other).
highlighted_rows() {
  local a b c
  a=$(edge_colour 0) b=$(edge_colour 1) c=$(edge_colour 2)
  if [ "$b" = "$c" ] && [ "$a" != "$b" ]; then echo 0
  elif [ "$a" = "$c" ] && [ "$b" != "$a" ]; then echo 1
  elif [ "$a" = "$b" ] && [ "$c" != "$a" ]; then echo 2
  else echo "none ($a $b $c)"; fi
}

# Waits until row ROW is the one that stands out, and prints what stands out then. The rows
# repaint after the key or the pointer reached the program; the screen is read until they have.
highlight_settles_on() {
  local seen
  for _ in $(seq 1 100); do
    seen=$(highlighted_rows)
    [ "$seen" = "$1" ] && break
    sleep 0.1
  done
  echo "$seen"
}

start_program "Table shown: 3 rows"
open_metadata_panel
click_track_row 0
# All three selected: the panel logs its places again once laid out for them.
panel=$(logged_count "Metadata panel controls:")
xdotool key ctrl+a
wait_for_nth "Metadata panel controls:" $((panel + 1))
places=$(logged_count "Suggestions places:")
click_panel_control "Metadata panel controls:" generalGenre
wait_for_keys generalGenre
xdotool key ctrl+a
xdotool type --delay 30 "B"
wait_for_nth "Suggestions places:" $((places + 1))
echo "rows $(grep -o 'Suggestions places:.*' "$log" | tail -n1 | grep -o ' row[0-9]* ' | wc -l)"
echo "highlight first $(highlight_settles_on 0)"
window_shot root "$shots/metadata-suggestions-first.png"
xdotool key Down
echo "highlight after down $(highlight_settles_on 1)"
window_shot root "$shots/metadata-suggestions-down.png"
read -r x y w h < <(row_place 2 | tr ',x' '  ')
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2))
echo "highlight under pointer $(highlight_settles_on 2)"
window_shot root "$shots/metadata-suggestions-pointer.png"
echo "done"
# The typed genre is left unsaved (a quit would ask about it): the program ends on the way out.
