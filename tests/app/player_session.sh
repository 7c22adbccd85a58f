#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program with two files on its command line.
# The files start playing; the transport bar's play button pauses and plays again (the
# desktop's media controls say so), the bar shows the title and an elapsed time that advances, a drag of the position slider
# seeks once; the mini-player button maps the mini player and unmaps the main window, its page
# switch shows the technical page, a move of the window is kept, and its close button brings
# the main window back; closing the main window ends the program.
# Usage: player_session.sh PROGRAM LOG A.flac B.flac SHOTS
# Prints "name value" lines for the test to check; writes player-bar.png, player-mini-normal.png
# and player-mini-tech.png into the folder SHOTS for a person to look at.
set -euo pipefail
program=$1 log=$2 a=$3 b=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"
# Waits until the log holds the text `count` times.
wait_count() {
  local deadline=$((SECONDS + 60))
  until [ "$(grep -c -F -- "$1" "$log" || true)" -ge "$2" ]; do
    ((SECONDS < deadline)) || { echo "never logged $2 times: $1"; exit 1; }
    sleep 0.05
  done
}
# A visible window by its exact name (xdotool gives up when a window it walks goes away).
find_window() {
  local found=""
  for _ in 1 2 3 4 5; do
    found=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
    [ -n "$found" ] && break
  done
  echo "$found"
}
# Polls a command's output until it equals the text.
wait_output() {
  local want=$1 now="" deadline=$((SECONDS + 60))
  shift
  while ((SECONDS < deadline)); do
    now=$("$@" 2>/dev/null || true)
    [ "$now" = "$want" ] && { echo "$now"; return 0; }
    sleep 0.05
  done
  echo "never: $want (last: $now)"
  return 1
}

"$program" "$a" "$b" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Main window transport:"
window=$(find_window 'Corvelane Forge')
[ -n "$window" ] || { echo "no window"; exit 1; }
echo "window $window"
answer_debug_logs_popup "$window"

# A control's place, "x y width height", from the line that lists it (relative to its window).
place() {
  grep -o "$1.*" "$log" | tail -n1 | grep -o " $2 [0-9]*,[0-9]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print p[1], p[2], s[1], s[2] }'
}
centre() {
  place "$1" "$2" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'
}

# The files given on the command line play at once; the bar's button pauses and plays again.
echo "status at start $(wait_output Playing playerctl -p corvelane status)"
read -r px py < <(centre "Main window transport:" playPauseButton)
xdotool mousemove --window "$window" "$px" "$py" click 1
echo "status after a click $(wait_output Paused playerctl -p corvelane status)"
xdotool mousemove --window "$window" "$px" "$py" click 1
echo "status after play $(wait_output Playing playerctl -p corvelane status)"
wait_for "Transport bar title: "
echo "title $(grep -o 'Transport bar title: .*' "$log" | grep -v ': $' | tail -n1 | sed 's/^Transport bar title: //')"
wait_for "Transport bar position: 00:01"
wait_for "Transport bar position: 00:02"
echo "elapsed advances"
window_shot "$window" "$shots/player-bar.png" && echo "bar shot written"

# A drag of the position slider from its start to its middle: one seek, at the release.
read -r sx sy sw sh < <(place "Main window transport:" playingPositionSlider)
y=$((sy + sh / 2))
xdotool mousemove --window "$window" $((sx + 4)) "$y" mousedown 1
for f in 1 2 3 4 5; do xdotool mousemove --window "$window" $((sx + 4 + f * (sw / 2 - 4) / 5)) "$y"; done
xdotool mouseup 1
wait_for "Position slider seek to"
position=""
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)); do
  position=$(playerctl -p corvelane position 2>/dev/null || echo 0)
  awk -v p="$position" 'BEGIN { exit !(p >= 10) }' && break
  sleep 0.05
done
echo "position after drag ${position%%.*}"
echo "seeks $(grep -c -F 'Position slider seek to' "$log")"

# The mini player, from the bar's button; the main window goes.
read -r mx my < <(centre "Main window transport:" showMiniPlayerButton)
xdotool mousemove --window "$window" "$mx" "$my" click 1
mini=$(find_window 'Corvelane Forge Mini Player')
[ -n "$mini" ] || { echo "no mini player"; exit 1; }
echo "mini player mapped"
wait_output "" xdotool search --onlyvisible --name '^Corvelane Forge$' >/dev/null && echo "main window unmapped"
wait_count "Mini player controls:" 1
window_shot "$mini" "$shots/player-mini-normal.png" && echo "mini normal shot written"
# A move: the place is kept (the window manager's move is the window moved).
xdotool windowmove "$mini" 100 80
wait_output "100 80" sh -c "xdotool getwindowgeometry '$mini' | sed -nE 's/.*Position: ([0-9]+),([0-9]+).*/\\1 \\2/p'" >/dev/null &&
  echo "mini player moved"
# The page switch, clicked where a pointer lands on it, off its very middle.
read -r tx ty tw th < <(place "Mini player controls:" techSideButton)
echo "switch width $tw"
xdotool mousemove --window "$mini" $((tx + tw - 3)) $((ty + th / 2)) click 1
wait_count "Mini player controls:" 2
window_shot "$mini" "$shots/player-mini-tech.png" && echo "mini tech shot written"
read -r cx cy < <(centre "Mini player controls:" closeButton)
xdotool mousemove --window "$mini" "$cx" "$cy" click 1
back=$(find_window 'Corvelane Forge')
[ -n "$back" ] && echo "main window back"
wait_for "Mini player closed"
echo "status at the end $(playerctl -p corvelane status 2>/dev/null || echo none)"

/usr/bin/python3 "$here/close_window.py" "$window"
status=0
wait "$pid" || status=$?
echo "program status $status"
