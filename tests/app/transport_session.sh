#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program playing two files, its transport row's
# position slider dragged across 200 points by xdotool and the volume slider stepped by two wheel
# clicks, as the desktop's media controls (playerctl, the MPRIS Seeked signal) see them.
# Usage: transport_session.sh PROGRAM LOG SHOT A.flac B.flac
# Prints "name value" lines for the test to check; SHOT gets the window for a person to look at.
set -euo pipefail
program=$1 log=$2 shot=$3 a=$4 b=$5
p='playerctl -p corvelane'
signals=$(dirname "$log")/signals.txt

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# Retries a command until it prints the value (the player answers once it has acted).
expect() {
  local v=""
  for _ in $(seq 1 600); do
    v=$(eval "$1" 2>/dev/null) || true
    [ "$v" = "$2" ] && break
    sleep 0.05
  done
  echo "$3 $v"
}
# How many lines of the signal log hold the text.
count() { grep -c -F -- "$1" "$signals" 2>/dev/null || true; }

dbus-monitor --session "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'" \
  "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/mpris/MediaPlayer2'" \
  >"$signals" 2>/dev/null &
monitor=$!
# Started without files: files on the first command line would start before the stored volume
# is restored, and the loud-volume question (answered Cancel without a terminal) holds them. A
# second copy hands them over once the window shows, and the desktop's play starts them.
"$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" "$monitor" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT
wait_for "Main window transport:"
window=""
for _ in 1 2 3 4 5; do
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
done
[ -n "$window" ] || { echo "no window"; exit 1; }
answer_debug_logs_popup "$window"
"$program" "$a" "$b" >"$log.second" 2>&1 || { echo "second copy failed"; exit 1; }
wait_for "Another copy handed over 2 file(s)"
expect "$p play; $p status" Playing status
expect "$p metadata --format '{{mpris:length}}'" 30000000 length

# "playingPositionSlider X,Y WxH;" in window coordinates.
place() { grep -o "Main window transport:.*" "$log" | head -n1 | grep -o "$1 [0-9]*,[0-9]* [0-9]*x[0-9]*" | cut -d' ' -f2-; }
read -r sx sy sw sh < <(place playingPositionSlider | tr ',x' '  ')
read -r vx vy vw vh < <(place audioVolumeSlider | tr ',x' '  ')
echo "slider $sx $sw"

# The drag: pressed 20 points in, moved across 200 points in steps, released there.
y=$((sy + sh / 2))
x0=$((sx + 20))
xdotool mousemove --window "$window" "$x0" "$y"
xdotool mousedown 1
for step in $(seq 1 10); do
  xdotool mousemove --window "$window" $((x0 + step * 20)) "$y"
done
xdotool mouseup 1
echo "released $((x0 + 200))"
for _ in $(seq 1 600); do
  [ "$(count 'member=Seeked')" -ge 1 ] && break
  sleep 0.05
done
echo "position $($p position)"
# The first number after the Seeked line: the place sought, in microseconds.
echo "seeked $(grep -A1 -F 'member=Seeked' "$signals" | grep -o 'int64 [0-9-]*' | head -n1 | cut -d' ' -f2)"

# Two wheel clicks over the volume slider: away from the user, then towards.
before=$($p volume)
echo "volume before $before"
xdotool mousemove --window "$window" $((vx + vw / 2)) $((vy + vh / 2))
xdotool click 4
expect "$p volume" "$(/usr/bin/python3 -c "print('%.6f' % min(1, $before + 0.05))")" "volume after away"
xdotool click 5
expect "$p volume" "$before" "volume after towards"
# The volume's change came after the drag's seek: every Seeked of the drag has arrived.
echo "seeked signals $(count 'member=Seeked')"
window_shot "$window" "$shot" && echo "shot written"
kill -TERM "$pid"
wait "$pid" && echo "exit 0" || echo "exit $?"
