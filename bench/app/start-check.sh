#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the check of the whole library file at each start costs: headless starts on 100,000
# generated tracks in 10,000 albums (written into the file by `sqlite3`, as desktop-start.sh
# does), each from the launch to "Start-up finished" and to the check's line ("was checked in
# N ms"), with the check's own milliseconds; medians of RUNS starts (5).
#   bench/app/start-check.sh [RUNS]     (BUILD_DIR picks the build)
#   PROGRAMS="build-a/app/corvelane-forge build-b/app/corvelane-forge": two builds in turn on
#   the same library (one without the check prints "-" for it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
read -r -a programs <<<"${PROGRAMS:-$program}"
runs="${1:-5}"
span=0
source "$root/bench/app/process-usage.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed" >&2; exit 1; }
start_environment
home="$work/large"
mkdir -p "$home/data" "$home/config"
log="$work/run.log"

# Prints "<ms to Start-up finished> <ms to the check's line> <check ms>" for one start.
one_start() {
  local start pid finished checked=- took=-
  rm -f "$log"
  start=$(date +%s%N)
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$1" --headless >"$log" 2>&1 &
  pid=$!
  finished=$(ms_to_line "$log" "$start" "Start-up finished")
  # The check ends behind the start; a build without it never logs the line.
  for _ in $(seq 1 300); do grep -q "was checked in" "$log" && break; sleep 0.01; done
  if grep -q "was checked in" "$log"; then
    checked=$(ms_to_line "$log" "$start" "was checked in")
    took=$(grep -m1 -o "was checked in [0-9]* ms" "$log" | awk '{ print $4 }')
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$finished $checked $took"
}

one_start "${programs[0]}" >/dev/null
db="$home/data/Corvelane/CorvelaneDatabase.sqlite"
fill_hundred_thousand_tracks "$db"
echo "library file: $(($(stat -c %s "$db") / 1048576)) MiB"
# A start not counted: whatever the first start after the import does once.
one_start "${programs[0]}" >/dev/null

median_of() {
  local values
  values=$(awk -v c="$1" '$c != "-" { print $c }' "$2")
  if [ -n "$values" ]; then echo "$values" | median; else echo "-"; fi
}
echo "100,000 tracks, median of $runs headless starts (ms): Start-up finished, check's line, check's own time"
load_before=$(cut -d' ' -f1 /proc/loadavg)
for p in "${!programs[@]}"; do : >"$work/starts.$p"; done
for _ in $(seq 1 "$runs"); do
  for p in "${!programs[@]}"; do one_start "${programs[$p]}" >>"$work/starts.$p"; done
done
for p in "${!programs[@]}"; do
  printf "%s: %s %s %s  (load %s-%s)\n" "${programs[$p]}" "$(median_of 1 "$work/starts.$p")" \
    "$(median_of 2 "$work/starts.$p")" "$(median_of 3 "$work/starts.$p")" "$load_before" \
    "$(cut -d' ' -f1 /proc/loadavg)"
done
