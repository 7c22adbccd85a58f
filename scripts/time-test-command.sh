#!/usr/bin/env bash
# Times the test command (scripts/test.sh) as a new user runs it: a fresh clone in a folder only
# its owner can read (as mktemp -d makes), two jobs pinned to two cores.
# Usage: scripts/time-test-command.sh cold|warm [REV]
#   cold  no compiler cache (-DCORVELANE_CCACHE=OFF), fresh build folder
#   warm  the shared compiler cache, fresh build folder in a new clone (another folder)
#   REV   the commit to clone (default HEAD)
# CORES picks the two cores (default 0,1); KEEP=1 keeps the clone for a look afterwards.
# STEP_CPU=1 (cold only) records each build step's CPU seconds (scripts/step-cpu.sh) and prints
# scripts/build-times.sh's summary of them, with its replay of the build on two idle cores.
# Prints the wall time, the CPU-minutes of every process the command started, the machine load
# before and after, and the ctest summary; writes the whole log beside the clone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:?cold or warm}"
rev="$(git -C "$root" rev-parse "${2:-HEAD}")"
cores="${CORES:-0,1}"

work="$(mktemp -d)"
chmod 0700 "$work"
git clone --quiet --no-hardlinks "$root" "$work/src"
git -C "$work/src" checkout --quiet "$rev"
log="$work.log"

configure=()
case "$mode" in
  cold)
    configure=(-DCORVELANE_CCACHE=OFF)
    if [ "${STEP_CPU:-0}" = 1 ]; then
      launcher="$work/src/scripts/step-cpu.sh"
      configure+=("-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
                  "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher")
    fi
    ;;
  warm) ;;
  *) echo "cold or warm, not $mode" >&2; exit 2 ;;
esac
# test.sh configures with its own options; a first configure here fixes the cache setting,
# which the second keeps.
cmake -S "$work/src" -B "$work/src/build" -G Ninja "${configure[@]}" >/dev/null

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
status=0
(cd "$work/src" && JOBS=2 BUILD_DIR="$work/src/build" taskset -c "$cores" \
  /usr/bin/time -v -o "$work/time.txt" ./scripts/test.sh) >"$log" 2>&1 || status=$?
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

wall="$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")"
cpu="$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.1f", (u + s) / 60 }' "$work/time.txt")"
build_cpu="-"
if [ -f "$work/src/build/.ninja_log" ]; then
  build_cpu="$(awk -F'\t' 'NR > 1 { t += ($2 - $1) / 1000.0 } END { printf "%.1f", t / 60 }' "$work/src/build/.ninja_log")"
fi
echo "commit:        $rev"
echo "mode:          $mode, JOBS=2, cores $cores, folder mode $(stat -c %a "$work")"
echo "wall:          $wall"
echo "CPU-minutes:   $cpu (user + system of everything the command ran)"
echo "build steps:   $build_cpu minutes summed over Ninja's steps (wall per step)"
echo "load average:  before $load_before, after $load_after"
echo "exit status:   $status"
grep -E "tests passed|tests failed|Total Test time|^Tests: " "$log" || true
# The entries' summed times and the slowest cases (scripts/slow-tests.sh).
if [ -f "$work/src/build/Testing/Temporary/LastTest.log" ]; then
  "$work/src/scripts/slow-tests.sh" "$work/src/build" 5 | grep -E "^Test seconds|^ +[0-9]" || true
fi
if [ -f "$work/src/build/.step-cpu.tsv" ]; then
  "$work/src/scripts/build-times.sh" "$work/src/build" | grep -E "total \(|every step|Two idle cores" || true
fi
grep -A40 "The following tests FAILED" "$log" | grep -v "^Tests: " || true
grep -A40 "^Failing tests" "$log" | grep "^  " || true
echo "log:           $log"
if [ "${KEEP:-0}" = 1 ]; then
  echo "clone:         $work/src"
else
  rm -rf "$work"
fi
exit "$status"
