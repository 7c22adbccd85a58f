#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: the program with two files, its window mapped, a
# second copy handing over one more file, and the program ended through the Quit shortcut.
# Usage: desktop_session.sh PROGRAM LOG A.flac B.flac C.flac
set -euo pipefail
program=$1 log=$2 a=$3 b=$4 c=$5

# Waits until the log holds a line with the text; the program writes it when the event happens.
wait_for() {
  timeout 60 grep -q -m1 -F -- "$1" <(tail -n +1 -F "$log" 2>/dev/null) || { echo "never logged: $1"; exit 1; }
}

"$program" "$a" "$b" 2>"$log" &
pid=$!
# Whatever fails below, the first copy does not outlive the session.
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 60 xdotool search --sync --name '^Corvelane Forge$' | head -n1)
wait_for "Main window shown"
echo "window $window"

# A second copy: it ends with 0 and its file reaches the first one's queue.
status=0
"$program" "$c" 2>"$log.second" || status=$?
echo "second copy status $status"
wait_for "Another copy handed over 1 file(s)"

xdotool key --window "$window" ctrl+q
status=0
wait "$pid" || status=$?
echo "first copy status $status"
