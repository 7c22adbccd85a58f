#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window at rest, measured from /proc over a span (60 s unless given): the main thread's
# wake-ups per second and the process's CPU time per minute with the player stopped, then
# paused with the window shown (the transport bar's lock pulses), then paused with the window
# off the screen. Targets: at most 2 wake-ups a second stopped, and no CPU time left while
# hidden beyond the stopped figure. Without a window manager nothing iconifies a window, so the
# window is unmapped instead: Qt then learns only that nothing of it is exposed, where a window
# manager's minimising also hides its widgets (which stops the lock's pulse, as the interface
# tests check), so the hidden figure here is an upper bound. Runs itself under xvfb-run and a
# private session bus when there is no display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: not measured"; exit 0; }
  exec "$(cd "$(dirname "$0")/../.." && pwd)/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' dbus-run-session -- "$0" "$@"
fi
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
span="${1:-60}"
for tool in xdotool playerctl sox; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

source "$root/bench/app/process-usage.sh"

null_alsa_default
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth $((3 * span + 120)) sine 440 vol 0.1

# The main thread's wake-ups per second and the process's CPU seconds per minute.
main_thread() {
  local pid=$1 s0 t0 s1 t1 hz
  hz=$(getconf CLK_TCK)
  s0=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$pid/task/$pid/status"); t0=$(ticks "$pid")
  sleep "$span"
  s1=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$pid/task/$pid/status"); t1=$(ticks "$pid")
  awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v span="$span" -v hz="$hz" \
    'BEGIN { printf "%.2f %.3f\n", s / span, 60 * t / hz / span }'
}

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" CORVELANE_REMOTE_ADDRESS=127.0.0.1
"$program" >"$work/log" 2>&1 &
ours=$!; pids+=("$ours")
wait_for "grep -q 'Main window shown' '$work/log'" 600
wait_for "grep -q 'Start-up finished' '$work/log'" 600
window=$(xdotool search --sync --onlyvisible --name '^Corvelane Forge$' | head -n1)
read -r stopped_w stopped_c < <(main_thread "$ours")

# A second copy hands the file over; the desktop's play starts it, its pause holds it.
"$program" "$work/tone.wav" >"$work/second" 2>&1
wait_for "grep -q 'Another copy handed over' '$work/log'" 600
# The player's bus name comes once the window serves it: both asked again until answered.
wait_for "playerctl -p corvelane play && [ \"\$(playerctl -p corvelane status)\" = Playing ]" 600
wait_for "playerctl -p corvelane pause && [ \"\$(playerctl -p corvelane status)\" = Paused ]" 600
read -r paused_w paused_c < <(main_thread "$ours")

xdotool windowunmap --sync "$window"
read -r hidden_w hidden_c < <(main_thread "$ours")
kill -TERM "$ours"; wait "$ours" || true

echo "over ${span} s, main thread     wake-ups/s   CPU s/min"
printf "stopped, window shown %12s %11s\n" "$stopped_w" "$stopped_c"
printf "paused, window shown  %12s %11s\n" "$paused_w" "$paused_c"
printf "paused, window unmapped %10s %11s\n" "$hidden_w" "$hidden_c"
awk -v w="$stopped_w" 'BEGIN { printf "stopped wake-ups: %s (target <= 2/s)\n", (w <= 2 ? "met" : "missed") }'
awk -v h="$hidden_c" -v s="$stopped_c" \
  'BEGIN { printf "hidden beyond stopped: %.3f CPU s/min (target: none)\n", (h > s ? h - s : 0) }'
