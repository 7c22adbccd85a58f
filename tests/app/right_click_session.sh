#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three tracks and a
# playlist "Mix", whose start view is the library's tracks. A click selects the first row; a
# right click on the second row, outside that selection, opens the row's menu, whose Add to
# Playlist entry puts the track into Mix, which the test reads once the program has quit (it holds
# its library to itself while it runs). Prints "name value" lines for the test to check.
# Usage: right_click_session.sh PROGRAM LOG
set -euo pipefail
program=$1 log=$2

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"

${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Table shown: 3 rows"
window=$(find_main_window)
answer_debug_logs_popup "$window"
wait_for "Table geometry:"
read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
# Rows are 41 points high below the 35-point header; the pointer goes right of the leading column.
row_y() { echo $((y + 35 + $1 * 41 + 20)); }
xdotool mousemove --sync $((x + 200)) "$(row_y 0)" click 1
wait_for "Table selection: 0"
echo "selected first"
menus=$(grep -c 'Table more menu:' "$log" || true)
xdotool mousemove --sync $((x + 200)) "$(row_y 1)" click 3
wait_for_nth "Table more menu:" $((menus + 1))
echo "selection after right click $(grep -o 'Table selection:.*' "$log" | tail -n1)"
# The menu's Add to Playlist entry (its third) opens its playlists, whose first is Mix: chosen
# with the keys, as the menu has the keyboard.
grep -q '"Play Next" [0-9-]*,[0-9-]* [0-9]*x[0-9]*; "Add to Play Queue" [^;]*; "Add to Playlist" ' \
  <(grep -o 'Table more menu:.*' "$log" | tail -n1) || { echo "menu $(grep -o 'Table more menu:.*' "$log" | tail -n1)"; exit 1; }
xdotool key Down Down Down Right
wait_for '"Mix" '
xdotool key Return
wait_for 'Table menu entry done: "Mix"'
echo "chose Mix"
echo "exit 0"
