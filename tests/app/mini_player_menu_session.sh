#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program with one library file on its command
# line, which plays. The bar's mini-player button opens the mini player; its "+" and then its
# "…" each open the add-to-playlist menu, whose playlist Mix is chosen with the keys (the menu
# has the keyboard); the test reads Mix once the program has quit. Prints "name value" lines.
# Usage: mini_player_menu_session.sh PROGRAM LOG FILE
set -euo pipefail
program=$1 log=$2 file=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"

"$program" "$file" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Main window transport:"
window=$(find_main_window)
answer_debug_logs_popup "$window"
wait_for "Transport bar position: 00:01"
read -r mx my < <(control_centre "Main window transport:" showMiniPlayerButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
wait_for_nth "Mini player controls:" 1
mini=$(xdotool search --sync --onlyvisible --name '^Corvelane Forge Mini Player$' | head -n1)
[ -n "$mini" ] || { echo "no mini player"; exit 1; }
n=0
for button in plusButton moreButton; do
  n=$((n + 1))
  read -r bx by < <(control_centre "Mini player controls:" "$button")
  [ -n "${bx:-}" ] || { echo "no $button"; exit 1; }
  xdotool mousemove --window "$mini" "$bx" "$by" click 1
  wait_for_nth "Mini player playlist menu:" "$n"
  echo "$button menu$(grep -o 'Mini player playlist menu:.*' "$log" | tail -n1 | sed 's/^Mini player playlist menu://')"
  xdotool key Down Return
  wait_for_nth 'Mini player menu entry done: "Mix"' "$n"
  echo "$button chose Mix"
done
read -r cx cy < <(control_centre "Mini player controls:" closeButton)
xdotool mousemove --window "$mini" "$cx" "$cy" click 1
wait_for "Mini player closed"
back=$(find_main_window)
/usr/bin/python3 "$here/close_window.py" "$back"
status=0
wait "$pid" || status=$?
echo "program status $status"
