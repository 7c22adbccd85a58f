#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three tracks, whose
# start view is the library's tracks. The table logs its rows; a double click on the second row plays it, as
# the program's media player interface then tells playerctl. Space in the table pauses it; the play
# button of the third row, shown while the pointer is over the row, takes the player to that one.
# A click on the third star of the first row writes its file's rating (metaflac reads it), Ctrl+Z
# takes it back out, and four stars are left for the test to find in the library once the program
# has quit. A click on the transport bar's album line then opens the album's page; the Go menu
# then opens the batch analysis page, where the album is ticked and analysed.
# Usage: track_table_session.sh PROGRAM LOG MUSIC_FOLDER
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=${3:-}

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Table shown: 3 rows"
echo "table $(grep -o 'Table shown: [1-9].*' "$log" | tail -n1)"
window=""
for _ in 1 2 3 4 5; do
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
done
[ -n "$window" ] || { echo "no window"; exit 1; }
answer_debug_logs_popup "$window"
# The table's place on the screen, as the window logs it.
wait_for "Table geometry:"
read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
# The second row: below the 35-point header, half way down the 41-point row, right of the
# leading column.
xdotool mousemove --sync $((x + 120)) $((y + 35 + 41 + 20))
xdotool click --repeat 2 --delay 80 1
wait_for "Table play from row 1"
echo "$(grep -o 'Table play from row 1.*' "$log" | head -n1)"
# playerctl follows the player's property changes: the status it prints first, then each change.
if grep -q -m1 -x Playing <(timeout 60 playerctl -p corvelane --follow status 2>/dev/null); then
  echo "status Playing"
else
  echo "status $(playerctl -p corvelane status 2>&1 || true)"
fi
echo "title $(playerctl -p corvelane metadata xesam:title 2>/dev/null || true)"

# Space in the focused table pauses the playing row, whatever the window's own Space does.
xdotool key space
if grep -q -m1 -x Paused <(timeout 60 playerctl -p corvelane --follow status 2>/dev/null); then
  echo "space Paused"
fi
echo "space $(grep -o 'Table Space.*' "$log" | head -n1)"
# The third row's play button: the pointer on the row first shows its buttons.
row3=$((y + 35 + 2 * 41 + 20))
xdotool mousemove --sync $((x + 1 + 60)) "$row3"
xdotool mousemove --sync $((x + 1 + 74)) "$row3"
xdotool click 1
wait_for "Table row button 2 of row 2"
if grep -q -m1 -x third <(timeout 60 playerctl -p corvelane --follow metadata xesam:title 2>/dev/null); then
  echo "play button third"
fi
echo "status after button $(playerctl -p corvelane status 2>&1 || true)"

# The rating column's place, as the table logs it; star k's centre is 4 + (k - 0.5) x 16 in.
read -r rx < <(grep -o 'Table columns:.* Rating [0-9]* ' "$log" | tail -n1 | grep -o 'Rating [0-9]*' | awk '{print $2}')
row1=$((y + 35 + 20))
rating_of_first() { metaflac --show-tag=RATING "$music/1.flac" 2>/dev/null || true; }
until_rating() {
  for _ in $(seq 600); do
    [ "$(rating_of_first)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
xdotool mousemove --sync $((x + rx + 4 + 40)) "$row1" click 1
wait_for "Table rating of row 0: 3 stars"
until_rating "RATING=3" && echo "file after star 3 $(rating_of_first)"
xdotool key ctrl+z
until_rating "" && echo "file after undo none"
xdotool mousemove --sync $((x + rx + 4 + 56)) "$row1" click 1
wait_for "Table rating of row 0: 4 stars"
until_rating "RATING=4" && echo "file after star 4 $(rating_of_first)"
# The transport bar's album line links to the album: a click opens its page. The bar logs its
# lines' places once it shows the playing track.
# More than COUNT lines of the log match the pattern (waits on the program, with a bound).
logged_more_than() { for _ in $(seq 1 1200); do [ "$(grep -c -E -- "$1" "$log" || true)" -gt "$2" ] && return 0; sleep 0.05; done; return 1; }
logged_more_than 'Transport bar links:.*trackAlbum [0-9]+,[0-9]+ [1-9]' 0 || { echo "no album line"; exit 1; }
read -r ax ay aw ah < <(grep -E 'Transport bar links:.*trackAlbum [0-9]+,[0-9]+ [1-9]' "$log" | tail -n1 |
  grep -o 'trackAlbum [0-9]*,[0-9]* [0-9]*x[0-9]*' | cut -d' ' -f2- | tr ',x' '  ')
opened_before=$(grep -c 'Page shown: albumDetails' "$log" || true)
xdotool mousemove --window "$window" $((ax + 6)) $((ay + ah / 2))
xdotool click 1
if logged_more_than 'Page shown: albumDetails' "$opened_before"; then
  echo "album link opened $(grep -o 'Page shown: albumDetails[^;]*' "$log" | tail -n1)"
else
  echo "album link opened nothing"
fi
# The Go menu's last item opens the batch analysis page, which lists the album: it has no
# dynamic-range value yet. Its tick box and then the start button hand it to the analysis, whose
# values take the album off the page.
send_keys "$window" alt+g
# The open menu has the keyboard.
send_keys - Up Return
wait_for "Page shown: dynamicsBatchAnalyzer"
wait_for "Batch analysis table shown: 1 albums"
logged_more_than 'Batch analysis places: ' 0 || { echo "no batch places"; exit 1; }
echo "batch page $(grep -o 'Batch analysis table shown: [0-9]* albums' "$log" | tail -n1)"
# Clicks the batch page's tick box (field 5 of its places line) or its start button (field 7)
# at the place last logged, until WANTED is logged. The page can move just after it was laid
# out (a library sync reloads the table): a click that missed is made again at the new place.
click_batch() {
  local field=$1 wanted=$2 x y seen
  for _ in 1 2 3; do
    grep -q -F -- "$wanted" "$log" && return 0
    seen=$(grep -c 'Batch analysis places: ' "$log" || true)
    read -r x y < <(grep -o 'Batch analysis places: tick [0-9-]*,[0-9-]* start [0-9-]*,[0-9-]*' "$log" | tail -n1 |
      awk -v f="$field" '{ split($f, p, ","); print p[1], p[2] }')
    xdotool mousemove --sync "$x" "$y" click 1
    for _ in $(seq 1 1200); do
      grep -q -F -- "$wanted" "$log" && return 0
      [ "$(grep -c 'Batch analysis places: ' "$log" || true)" -gt "$seen" ] && break
      sleep 0.05
    done
  done
  echo "never logged: $wanted"
  exit 1
}
click_batch 5 "Batch analysis tick of row 0: on"
click_batch 7 "Batch analysis start of 1 albums: started"
echo "batch $(grep -o 'Batch analysis start of [0-9]* albums: [a-z]*' "$log" | tail -n1)"
wait_for "Batch analysis table shown: 0 albums"
echo "batch page after $(grep -o 'Batch analysis table shown: [0-9]* albums' "$log" | tail -n1)"
# A quit signal ends the program with 0, its table and pages going down in order.
kill "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
echo "exit $status"
