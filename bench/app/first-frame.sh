#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window's first frame on a library of COUNT tracks whose folder is watched, ours
# beside Strawberry on the same files, in one run: from the process's start to the first frame
# of its window read back from the X server (bench/app/frame-watch.py first: the window found
# shown, then read whole until it shows painted), the two programs in turn in each round (the
# one that goes first alternates), after a start of each that is not counted. Both programs on
# one session bus for the run, both windows at our window's size, both folders watched and rescanned by each start as their settings
# have it by default.
#   bench/app/first-frame.sh [RUNS] [COUNT]    (defaults 5 and 100000; BUILD_DIR picks the build)
#   OURS_HOME=DIR: our library copied from DIR (its data/ and config/, a library the program
#   imported and watches) instead of imported anew. Strawberry's collection is made by its own
#   scan once a size and kept in ${TMPDIR:-/tmp}/cvl-strawberry-COUNT for the next run. Pin the
#   run with taskset: the programs and the X server inherit it.
# Prints every start's figures, then per program the medians: mapped and first frame (ms from
# the start) and the window's size, with the load average before and after.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
runs="${1:-5}"
count="${2:-100000}"
source "$root/bench/app/process-usage.sh"
source "$root/bench/app/watched-libraries.sh"
require_program Xvfb xdotool sqlite3 python3 strawberry dbus-daemon
start_environment
start_x_server

# One session bus for the run, as a desktop has: neither program starts one of its own.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
pids+=("$!")
wait_for "[ -s '$work/bus' ]" 100
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

# Our library: a copy of OURS_HOME, or the program's own import of the tree.
ours="$work/ours"
if [ -n "${OURS_HOME:-}" ]; then
  mkdir -p "$ours"
  cp -a "$OURS_HOME/data" "$OURS_HOME/config" "$ours/"
  rm -f "$ours"/data/Corvelane/*.log
else
  import_watched_library "$ours" "$count" "$program"
fi
[ "$(sqlite3 "$ours/data/Corvelane/CorvelaneDatabase.sqlite" 'SELECT count(*) FROM watched_folders')" = 1 ] ||
  { echo "our library watches no folder" >&2; exit 1; }

# Strawberry's collection, made by its own scan once and kept; each run works on a copy, its
# folder watched and rescanned at start (its settings' defaults, which the kept one turns off).
kept="${TMPDIR:-/tmp}/cvl-strawberry-$count"
if [ ! -s "$kept/done" ]; then
  rm -rf "$kept"
  echo "Strawberry's scan of $count tracks: $(strawberry_collection "$kept" "$count") s"
  echo done >"$kept/done"
fi
peer="$work/strawberry"
cp -a "$kept" "$peer"
sed -i -e '/^startup_scan=/d' -e '/^monitor=/d' -e '/^\[Collection\]$/a startup_scan=true\nmonitor=true' \
  "$peer/config/strawberry/strawberry.conf"

size=""
# One start of PROGRAM (ours or strawberry): "<ms to mapped> <ms to first frame> <size>", from
# the process's start; the program is left once it has shown its frame and run a second more.
one_start() {
  local which=$1 name ready="$work/ready" out="$work/frame" start pid
  rm -f "$ready" "$out"
  if [ "$which" = ours ]; then name='^Corvelane Forge$'; else name='^Strawberry Music Player$'; fi
  # Our splash (420 pixels wide) comes before the main window; the frame timed is the main
  # window's, for both programs.
  DISPLAY=$display python3 "$root/bench/app/frame-watch.py" first "$name" 600 "$ready" 120 >"$out" &
  local watcher=$!
  wait_for "[ -s '$ready' ]" 300
  start=$(($(date +%s%N) / 1000000))
  if [ "$which" = ours ]; then
    DISPLAY=$display XDG_DATA_HOME="$ours/data" XDG_CONFIG_HOME="$ours/config" "$program" >"$work/ours.log" 2>&1 &
    pid=$!
  else
    pid=$(strawberry_start "$peer" ${size:+-geometry "$size"})
  fi
  wait "$watcher" || { echo "$which showed no painted window" >&2; kill -TERM "$pid"; return 1; }
  sleep 1
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  awk -v s="$start" '{ print $1 - s, $2 - s, $3 }' "$out"
}

# One start of each first, not counted; Strawberry's window is then opened at our window's
# size (X's -geometry, which Qt gives its first window: it opens at a size of its own whatever
# size it kept).
size=$(one_start ours | awk '{ print $3 }')
one_start strawberry >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$work/ours.times"; : >"$work/strawberry.times"
for round in $(seq 1 "$runs"); do
  if [ $((round % 2)) = 1 ]; then order="ours strawberry"; else order="strawberry ours"; fi
  for which in $order; do
    line=$(one_start "$which")
    echo "round $round $which: mapped, first frame (ms), size: $line"
    echo "$line" >>"$work/$which.times"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for which in ours strawberry; do
  printf "%s, %s tracks, folder watched, median of %s: mapped %s ms, first frame %s ms, size %s; first frames: %s\n" \
    "$which" "$count" "$runs" "$(awk '{ print $1 }' "$work/$which.times" | median)" \
    "$(awk '{ print $2 }' "$work/$which.times" | median)" "$(awk 'NR == 1 { print $3 }' "$work/$which.times")" \
    "$(awk '{ printf "%s ", $2 }' "$work/$which.times")"
done
echo "Strawberry $(dpkg-query -W -f '${Version}' strawberry); load before $load_before, after $load_after"
