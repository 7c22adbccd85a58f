#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run: the controls gallery under a real pointer. xdotool rests on an emphasised
# filled button (its hover colour, read in the program's own grab), moves over a settings
# section's header band and off it again (its help button shows only meanwhile), presses and
# releases on a segment (the one under the pointer is committed) and clicks a popup button with a
# title longer than itself (the list shows its items; the title is cut with the ellipsis).
# Usage: gallery_session.sh GALLERY LOG. Prints one line per check; exits 1 when one fails.
set -euo pipefail
gallery=$1 log=$2

"$gallery" probe >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT

# Waits until the log holds a line with the text (the program prints it when the event happens).
wait_for() {
  timeout 60 grep -q -m1 -F -- "$1" <(tail -n +1 -F "$log" 2>/dev/null) || { echo "never logged: $1"; exit 1; }
}
# The number of lines holding the text so far.
count() { grep -c -F -- "$1" "$log" || true; }
# Waits until the text has been logged more than `before` times. The matches go to a pipe:
# writing to /dev/null, GNU grep ends at the first match whatever -m asks.
wait_more() {
  timeout 60 grep -m $(($2 + 1)) -F -- "$1" <(tail -n +1 -F "$log" 2>/dev/null) > >(cat >/dev/null) ||
    { echo "never logged again: $1"; exit 1; }
}
place() { grep -m1 "^place $1 " "$log" | awk '{ print $3, $4, $5, $6 }'; }

wait_for "Gallery shown"
# Only a mapped window takes the pointer: the program's show is its request to map.
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Controls gallery$' | head -n1)
[ -n "$window" ] || { echo "no window"; exit 1; }
# The pointer starts away from every target.
xdotool mousemove 1 1

read -r x y w h < <(place pointerFilled)
xdotool mousemove $((x + w / 2)) $((y + h / 2))
wait_for "filled hover"
grep -m1 "filled hover" "$log"

read -r x y w h < <(place settingsBox)
before=$(count "help shown")
xdotool mousemove $((x + 60)) $((y + 15))
wait_more "help shown" "$before"
echo "help shown over the header band"
before=$(count "help hidden")
xdotool mousemove $((x + 60)) $((y + h - 15))
wait_more "help hidden" "$before"
echo "help hidden over the body"

read -r x y w h < <(place segments)
read -r _ _ sx sw < <(grep -m1 "^segment 2 " "$log")
xdotool mousemove $((x + sx + sw / 2)) $((y + h / 2)) mousedown 1 mouseup 1
wait_for "segment committed"
grep -m1 "segment committed" "$log"

read -r x y w h < <(place longPopup)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "popup title"
grep -m1 "popup items" "$log"
grep -m1 "popup title" "$log"
xdotool key Escape

failed=0
grep -q "filled hover inside colour seen" "$log" || { echo "FAIL hover colour"; failed=1; }
grep -q "segment committed 2" "$log" || { echo "FAIL committed segment"; failed=1; }
grep -q "popup items A title much longer than the button|Title" "$log" || { echo "FAIL popup items"; failed=1; }
grep -q "popup title .*…$" "$log" || { echo "FAIL popup title not cut"; failed=1; }
exit $failed
