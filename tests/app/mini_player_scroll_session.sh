#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run (a screen too short for the technical page) and dbus-run-session: the
# program with one file on its command line, which plays, starting with the mini player on its
# technical page (as an administrator may ask); the window stays on the screen, and the wheel over
# the page scrolls it to its bottom and back to its top, with no scroller taking any of the
# page's width. Prints "name value" lines. Usage: mini_player_scroll_session.sh PROGRAM LOG FILE
set -euo pipefail
program=$1 log=$2 file=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"
count() { grep -c -F -- "$1" "$log" || true; }
last_scroll() { grep -o 'Mini player page scrolled to [0-9]* of [0-9]*, viewport [0-9]* of [0-9]* wide' "$log" | tail -n1; }
# Turns the wheel (4 up, 5 down) a notch at a time, each notch answered, until the page is at `want`.
wheel_until() {
  local button=$1 want=$2 n
  for _ in $(seq 1 200); do
    read -r value max < <(last_scroll | awk '{ sub(",", "", $8); print $6, $8 }')
    [ "$want" = top ] && [ "${value:-0}" = 0 ] && [ -n "${value:-}" ] && return 0
    [ "$want" = bottom ] && [ -n "${value:-}" ] && [ "$value" = "$max" ] && return 0
    n=$(count "Mini player page scrolled to")
    xdotool mousemove --window "$mini" 400 300 click "$button"
    wait_for_nth "Mini player page scrolled to" $((n + 1))
  done
  echo "never at the $want: $(last_scroll)"
  exit 1
}

"$program" "$file" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for_nth "Mini player controls:" 1
wait_for "Technical page controls:"
mini=$(xdotool search --sync --onlyvisible --name '^Corvelane Forge Mini Player$' | head -n1)
[ -n "$mini" ] || { echo "no mini player"; exit 1; }
echo "mini height $(xdotool getwindowgeometry "$mini" | sed -nE 's/.*Geometry: [0-9]+x([0-9]+).*/\1/p')"
# The first notch down: the page moves.
xdotool mousemove --window "$mini" 400 300 click 5
wait_for_nth "Mini player page scrolled to" 1
wheel_until 5 bottom
echo "at the bottom $(last_scroll)"
wheel_until 4 top
echo "at the top $(last_scroll)"
read -r cx cy < <(control_centre "Mini player controls:" closeButton)
xdotool mousemove --window "$mini" "$cx" "$cy" click 1
wait_for "Mini player closed"
window=$(find_main_window)
answer_debug_logs_popup "$window"
/usr/bin/python3 "$here/close_window.py" "$window"
status=0
wait "$pid" || status=$?
echo "program status $status"
