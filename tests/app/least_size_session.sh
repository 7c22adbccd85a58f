#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside an X server of its own: the program started at each scale factor given
# (QT_SCALE_FACTOR), its main window mapped and laid out; prints for each a line
# "scale S minimum W H screen SW SH": the least size the window asks the window manager for and
# the screen's size, both in device pixels. The program is ended after each.
# Usage: least_size_session.sh PROGRAM LOG SCALE...
set -euo pipefail
program=$1 log=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"

read -r sw sh < <(xwininfo -root | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w, h }')
runs=0
for scale in "$@"; do
  runs=$((runs + 1))
  QT_SCALE_FACTOR=$scale "$program" >>"$log" 2>&1 </dev/null &
  pid=$!
  wait_for_nth "Main window header:" "$runs"
  window=$(find_main_window)
  read -r w h < <(xprop -id "$window" WM_NORMAL_HINTS |
    awk '/minimum size:/ { print $(NF - 2), $NF; found = 1 } END { if (!found) print -1, -1 }')
  echo "scale $scale minimum $w $h screen $sw $sh"
  kill "$pid"
  wait "$pid" || true
done
