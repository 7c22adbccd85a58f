#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run: the controls harness driven by xdotool. Two wheel clicks on the knob, a
# wheel down over the row of albums, a click on the first link; prints what the harness printed.
# Usage: controls_harness_session.sh HARNESS OUT
set -euo pipefail
harness=$1 out=$2
"$harness" >"$out" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT
wait_for() {
  timeout 60 grep -q -m1 -F -- "$1" <(tail -n +1 -F "$out" 2>/dev/null) || { echo "never printed: $1"; exit 1; }
}
wait_for ready
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Controls harness$' | head -n1)
read -r _ _ kx ky kw kh < <(grep '^place knob ' "$out")
read -r _ _ rx ry rw rh < <(grep '^place row ' "$out")
read -r _ ex ey < <(grep '^element ' "$out")
xdotool mousemove --window "$window" $((kx + kw / 2)) $((ky + kh / 2))
# Away from the user (button 4) first: it raises the volume; towards (button 5) lowers it.
xdotool click 4
wait_for "knob 0.550"
xdotool click 5
wait_for "knob 0.500"
xdotool mousemove --window "$window" $((rx + rw / 2)) $((ry + rh / 2))
xdotool click 5
wait_for "page "
xdotool mousemove --window "$window" "$ex" "$ey"
xdotool click 1
wait_for "clicked "
cat "$out"
