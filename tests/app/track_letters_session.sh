#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of sixty tracks filed
# under twelve initials, whose start view is the library's tracks. A click on the title header
# sorts the table by title, which then shows its index letters beside the rows; a click on a
# letter brings its first row to the top. The right button on a row opens its more menu, whose
# file-quality entry opens the window that analyses the row's file; the window is written as a
# PNG for people once its verdict shows.
# Usage: track_letters_session.sh PROGRAM LOG SHOT
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 shot=$3

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Table shown: 60 rows"
window=$(find_main_window)
answer_debug_logs_popup "$window"
wait_for "Table geometry:"
read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')

# The title header, half way down the 35-point header, sorts by title.
read -r tx < <(grep -o 'Table columns:.* Title [0-9]* ' "$log" | tail -n1 | grep -o 'Title [0-9]*' | awk '{print $2}')
shown_before=$(grep -c 'Table shown: 60 rows' "$log" || true)
xdotool mousemove --sync $((x + tx + 20)) $((y + 17)) click 1
wait_for_nth "Table shown: 60 rows" $((shown_before + 1))
wait_for "Table index letters:"
echo "letters $(grep -o 'Table index letters:.*' "$log" | tail -n1)"
# The letter E: the window's coordinates of its button, its centre clicked.
read -r kx ky < <(control_centre "Table index letters:" E)
xdotool mousemove --window "$window" "$kx" "$ky" click 1
wait_for "Table index letter to row"
echo "$(grep -o 'Table index letter to row.*' "$log" | tail -n1)"
# Back to the top with the letter A, where the table's logged place holds again.
read -r ax ay < <(control_centre "Table index letters:" A)
letters_before=$(grep -c 'Table index letter to row' "$log" || true)
xdotool mousemove --window "$window" "$ax" "$ay" click 1
wait_for_nth "Table index letter to row" $((letters_before + 1))
echo "back $(grep -o 'Table index letter to row.*' "$log" | tail -n1)"

# The right button on the first row: its more menu, and in it the file-quality entry.
xdotool mousemove --sync $((x + 160)) $((y + 35 + 20)) click 3
wait_for "Table more menu:"
read -r mx my < <(grep -o 'Table more menu:.*' "$log" | tail -n1 | grep -o '"Analyse the file.s quality…" [0-9-]*,[0-9-]* [0-9]*x[0-9]*' |
  sed 's/^".*" //' | awk '{ split($1, p, ","); split($2, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }')
[ -n "${mx:-}" ] || { echo "no quality entry: $(grep -o 'Table more menu:.*' "$log" | tail -n1)"; exit 1; }
xdotool mousemove --sync "$mx" "$my" click 1
wait_for "File quality window analyses"
echo "window $(grep -o 'File quality window analyses.*' "$log" | tail -n1)"
echo "quality controls $(grep -o 'File quality window controls:.*' "$log" | tail -n1)"
wait_for "File quality result:"
echo "result $(grep -o 'File quality result:.*' "$log" | tail -n1)"
quality=$(timeout 60 xdotool search --sync --onlyvisible --name '^File quality' 2>/dev/null | head -n1) || true
if [ -n "$quality" ]; then
  window_shot "$quality" "$shot" && echo "shot written"
fi
kill "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
echo "exit $status"
