#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside an X server of its own: the program at twice the scale (QT_SCALE_FACTOR=2), its
# window mapped; the pointer goes over each button of the header and back, twice. After each
# pass the Controls menu is opened from the keyboard and closed again: its window maps only
# once the program has handled every pointer event before the key. Prints "name value" lines:
# the renderings the log counts after the window showed, after the first pass and after the
# second, each rendering line that came twice, and the window written to SHOT.
# Usage: artwork_scale_session.sh PROGRAM LOG SHOT
set -euo pipefail
program=$1 log=$2 shot=$3
here=$(cd "$(dirname "$0")" && pwd)
scale=2

# shellcheck source=window_session.sh
source "$here/window_session.sh"

QT_SCALE_FACTOR=$scale "$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Main window header:"
window=$(find_main_window)
echo "window $window"

# The places the program logs are in its own points; the X server counts device pixels.
scaled_centre() {
  awk -v k="$scale" '{ split($2, p, ","); split($3, s, "x"); print int((p[1] + s[1] / 2) * k), int((p[2] + s[2] / 2) * k) }'
}
wait_for "Popup buttons (Debug logs are on):"
read -r bx by < <(grep -o 'Popup buttons (Debug logs are on):.*' "$log" | tail -n1 |
  grep -o " popupButton0 [0-9]*,[0-9]* [0-9]*x[0-9]*" | scaled_centre)
xdotool mousemove --window "$window" "$bx" "$by" click 1
wait_for "Popup answered in the main window"

renderings() { grep -c "Artwork rendering:" "$log" || true; }
# The header's buttons, "name x y" with their centres in device pixels.
buttons=$(grep -o 'Main window header:.*' "$log" | head -n1 | grep -oE " [A-Za-z]+Button [0-9]+,[0-9]+ [0-9]+x[0-9]+" |
  while read -r name rest; do echo "$name $(echo "x $rest" | scaled_centre)"; done)
echo "buttons $(echo "$buttons" | awk '{ printf "%s%s", sep, $1; sep = " " }')"

menus() { xdotool search --onlyvisible --class 'corvelane' 2>/dev/null | wc -l; }
# The Controls menu opened and closed: a mark in the program's event stream after the pointer.
settle() {
  local before deadline
  before=$(menus)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
  send_keys "$window" alt+c
  deadline=$((SECONDS + 60))
  until (( $(menus) > before )) || ((SECONDS >= deadline)); do :; done
  (( $(menus) > before )) || { echo "controls menu not seen"; exit 1; }
  # The open menu has the keyboard.
  send_keys - Escape
  deadline=$((SECONDS + 60))
  until (( $(menus) <= before )) || ((SECONDS >= deadline)); do :; done
}

# Away from the header: the middle of the window.
read -r _ _ ww wh < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH|HEIGHT/ { v[$1] = $2 } END { print 0, 0, v["WIDTH"], v["HEIGHT"] }')
pass() {
  while read -r name x y; do
    [ -n "$name" ] || continue
    xdotool mousemove --window "$window" "$x" "$y"
    xdotool mousemove --window "$window" "$((ww / 2))" "$((wh / 2))"
  done <<<"$buttons"
  settle
}
settle
echo "renderings shown $(renderings)"
pass
echo "renderings first pass $(renderings)"
pass
echo "renderings second pass $(renderings)"
# A rendering is made once per image, pixel size, ratio and flags: no line comes twice.
echo "repeated renderings $(grep -o 'Artwork rendering:.*' "$log" | sort | uniq -d | wc -l)"
echo "renderings at ratio 1 $(grep -c 'Artwork rendering:.* ratio 1\.0' "$log" || true)"
window_shot "$window" "$shot" && echo "shot written"

/usr/bin/python3 "$here/close_window.py" "$window"
status=0
wait "$pid" || status=$?
echo "program status $status"
