#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the test command (scripts/test.sh) as a new user runs it: a fresh clone in a folder only
# its owner can read (as mktemp -d makes), two jobs pinned to two cores.
# Usage: scripts/time-test-command.sh cold|warm [REV]
#   cold  no compiler cache (-DCORVELANE_CCACHE=OFF) and no shared fixture cache
#         (-DCORVELANE_FIXTURE_CACHE=, the build folder's own), fresh build folder
#   warm  the shared compiler and fixture caches, fresh build folder in a new clone (another
#         folder)
#   REV   the commit to clone (default HEAD)
# CORES picks the two cores (default 0,1); KEEP=1 keeps the clone for a look afterwards.
# STEP_CPU=1 (cold only) records each build step's CPU seconds (scripts/step-cpu.sh) and prints
# scripts/build-times.sh's summary of them, with its replay of the build on two idle cores.
# Prints the wall time, the CPU-minutes of every process the command started, the machine load
# before and after, the ctest summary, and the split of the wall time: the install check (timed
# on its own first, the same queries the command makes), configure, build, the links within the
# build, and the test phase, with the compiler cache's hits and misses of this run alone (its own
# stats log, as ccache -s counts every build on the machine); writes the whole log beside the
# clone, each line led by the seconds since the command started.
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
    configure=(-DCORVELANE_CCACHE=OFF -DCORVELANE_FIXTURE_CACHE=)
    if [ "${STEP_CPU:-0}" = 1 ]; then
      launcher="$work/src/scripts/step-cpu.sh"
      configure+=("-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
                  "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher")
    fi
    ;;
  warm) ;;
  *) echo "cold or warm, not $mode" >&2; exit 2 ;;
esac
# test.sh configures with its own options; in a cold run a first configure here fixes the cache
# setting, which the second keeps. A warm run leaves the whole configure to the timed command,
# as a new user's first run has it.
if ((${#configure[@]})); then
  cmake -S "$work/src" -B "$work/src/build" -G Ninja "${configure[@]}" >/dev/null
fi

# The install check alone, pinned like the run: test.sh makes the same queries before it
# configures, and prints nothing when every package is there.
t0=$EPOCHREALTIME
taskset -c "$cores" "$work/src/scripts/install-deps.sh" test >/dev/null
install_check="$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"

export CCACHE_STATSLOG="$work/ccache-stats.log"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
status=0
start=$EPOCHREALTIME
# Each line led by the seconds since the start, without a process per line.
stamp() {
  local line t0="${start/./}" d
  while IFS= read -r line; do
    d=$(( (${EPOCHREALTIME/./} - t0) / 100000 ))
    printf '%d.%d %s\n' $((d / 10)) $((d % 10)) "$line"
  done
}
set +e
(cd "$work/src" && JOBS=2 BUILD_DIR="$work/src/build" taskset -c "$cores" \
  /usr/bin/time -v -o "$work/time.txt" ./scripts/test.sh) 2>&1 | stamp >"$log"
status=${PIPESTATUS[0]}
set -e
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
unset CCACHE_STATSLOG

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
grep -E "tests passed|tests failed|Total Test time|^[0-9.]+ Tests: " "$log" | cut -d' ' -f2- || true
# The split: Ninja's first line ends the configure, CTest's first ends the build.
build_start="$(awk '$2 ~ /^\[1\// { print $1; exit }' "$log")"
tests_start="$(awk '$2 == "Test" && $3 == "project" { print $1; exit }' "$log")"
tests_real="$(awk '/Total Test time \(real\)/ { print $(NF - 1); exit }' "$log")"
links="-"
if [ -f "$work/src/build/.ninja_log" ]; then
  # The link steps of the build: the programs and libraries, not the objects or generated files.
  links="$(awk -F'\t' 'NR > 1 && $4 !~ /\.(o|gch|cpp|h|hxx|cxx|qm|stamp|ts)$/ && $4 ~ /(^|\/)(lib[^\/]*\.(a|so)|[^.\/]+)$/ { t += ($2 - $1) / 1000.0; n++ } END { printf "%d steps, %.1f s summed", n, t }' "$work/src/build/.ninja_log")"
fi
echo "split:         install check ${install_check} s (alone, before the run)," \
  "configure about ${build_start:-?} s (less the check)," \
  "build $(awk -v a="${build_start:-0}" -v b="${tests_start:-0}" 'BEGIN { printf "%.1f", b - a }') s" \
  "(links: $links), test phase ${tests_real:-?} s"
if [ -s "$work/ccache-stats.log" ]; then
  echo "compiler cache (this run only):"
  CCACHE_STATSLOG="$work/ccache-stats.log" ccache --show-log-stats -v | sed 's/^/  /' |
    grep -E "Hits|Misses|Direct|Preprocessed|Cacheable|Uncacheable|Errors|Called" || true
fi
# The entries' summed times and the slowest cases (scripts/slow-tests.sh).
if [ -f "$work/src/build/Testing/Temporary/LastTest.log" ]; then
  "$work/src/scripts/slow-tests.sh" "$work/src/build" 5 | grep -E "^Test seconds|^ +[0-9]" || true
fi
if [ -f "$work/src/build/.step-cpu.tsv" ]; then
  "$work/src/scripts/build-times.sh" "$work/src/build" | grep -E "total \(|every step|Two idle cores" || true
fi
grep -A40 "The following tests FAILED" "$log" | cut -d' ' -f2- | grep -v "^Tests: " || true
grep -A40 " Failing tests" "$log" | cut -d' ' -f2- | grep "^  " || true
echo "log:           $log"
if [ "${KEEP:-0}" = 1 ]; then
  echo "clone:         $work/src"
else
  rm -rf "$work"
fi
exit "$status"
