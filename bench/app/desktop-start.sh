#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start with the window beside the start without one, in one run: from the process's
# start to its main window mapped on an Xvfb server (xdotool sees it) and to the log's "Main
# window shown", beside the headless start to "Start-up finished" (target: the window adds at
# most 0.3 s); an empty library and one of 100,000 generated tracks; the median of RUNS starts
# of each. Then the shown window of the empty library left idle for SPAN seconds: wake-ups per
# second and CPU (target: nothing wakes it more than twice a second).
#   bench/app/desktop-start.sh [RUNS] [SPAN]    (defaults 5 and 60; BUILD_DIR picks the build)
#   PROGRAMS="build-a/app/corvelane-forge build-b/app/corvelane-forge": two builds (or more) in
#   one run, on the same libraries, each round starting every program in turn; the idle
#   window is the last one's. Pin the run with taskset to measure on a pair of cores: the
#   programs and the X server inherit it. Each summary line ends with the load average.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
read -r -a programs <<<"${PROGRAMS:-$program}"
runs="${1:-5}"
span="${2:-60}"
source "$root/bench/app/process-usage.sh"
for program in "${programs[@]}"; do require_program Xvfb xdotool sqlite3 python3; done
start_environment

start_x_server

# Starts the program in HOME (a folder of its data and configuration) headless or with its
# window, and prints "<ms to Start-up finished> [<ms to mapped> <ms to Main window shown>]".
one_start() {
  local home=$1 mode=$2 log="$work/run.log" start pid mapped=""
  rm -f "$log"
  start=$(date +%s%N)
  if [ "$mode" = headless ]; then
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$log" 2>&1 &
  else
    DISPLAY=$display XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  fi
  pid=$!
  if [ "$mode" = window ]; then
    for _ in $(seq 1 6000); do
      if DISPLAY=$display xdotool search --onlyvisible --name '^Corvelane Forge$' >/dev/null 2>&1; then
        mapped=$((($(date +%s%N) - start) / 1000000))
        break
      fi
      sleep 0.005
    done
  fi
  local finished shown=""
  finished=$(ms_to_line "$log" "$start" "Start-up finished")
  [ "$mode" = window ] && shown=$(ms_to_line "$log" "$start" "Main window shown")
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$finished $mapped $shown"
}

# The libraries: an empty one, made by a first start, and the same with 100,000 tracks in
# 10,000 albums written straight into its file.
make_home() {
  mkdir -p "$1/data" "$1/config"
  one_start "$1" headless >/dev/null
}
make_home "$work/empty"
make_home "$work/large"
db="$work/large/data/Corvelane/CorvelaneDatabase.sqlite"
fill_hundred_thousand_tracks "$db"
# A start not counted: whatever the first start after the import does once.
one_start "$work/large" window >/dev/null

echo "start-up, median of $runs (ms)  headless: Start-up finished   window: Start-up finished  mapped  Main window shown  (mapped - headless)"
for library in empty large; do
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  for p in "${!programs[@]}"; do : >"$work/headless.$p"; : >"$work/window.$p"; done
  for _ in $(seq 1 "$runs"); do
    for p in "${!programs[@]}"; do
      program=${programs[$p]}
      one_start "$work/$library" headless >>"$work/headless.$p"
      one_start "$work/$library" window >>"$work/window.$p"
    done
  done
  load="load ${load_before}-$(cut -d' ' -f1 /proc/loadavg)"
  name=$([ "$library" = empty ] && echo "empty library" || echo "100,000 tracks")
  for p in "${!programs[@]}"; do
    [ ${#programs[@]} -gt 1 ] && echo "${programs[$p]}:"
    h=$(awk '{ print $1 }' "$work/headless.$p" | median)
    wf=$(awk '{ print $1 }' "$work/window.$p" | median)
    wm=$(awk '{ print $2 }' "$work/window.$p" | median)
    ws=$(awk '{ print $3 }' "$work/window.$p" | median)
    printf "%-16s %10s %14s %8s %10s %10s  %s\n" "$name" "$h" "$wf" "$wm" "$ws" "$((wm - h))" "$load"
    # How steady the headless start is: every start beside the fastest (target 1.2).
    awk '{ print $1 }' "$work/headless.$p" | sort -n | awk -v name="$name" '
      { v[NR] = $1; if ($1 <= 1.2 * v[1]) within++ }
      END { printf "%-16s headless fastest %d ms, median %d ms, slowest %d ms (%.2fx), %d of %d within 1.2x of the fastest; all: ", name, v[1], (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR], v[NR] / v[1], within, NR
            for (i = 1; i <= NR; i++) printf "%d ", v[i]; printf "\n" }'
  done
done

# The shown window, left alone.
DISPLAY=$display XDG_DATA_HOME="$work/empty/data" XDG_CONFIG_HOME="$work/empty/config" "$program" \
  >"$work/idle.log" 2>&1 &
idle=$!; pids+=("$idle")
ms_to_line "$work/idle.log" "$(date +%s%N)" "Main window shown" >/dev/null
sleep 2
read -r wakeups cpu < <(measure "$idle")
echo "shown window idle over ${span} s: ${wakeups} wake-ups/s, ${cpu} % CPU"
kill -TERM "$idle"; wait "$idle" || true
