#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the slowest tests of the last ctest run in a build folder, with what their source does
# that takes time: sleeps, waits bounded by a real time-out, program starts, namespaces entered by
# running the test program again. Each GoogleTest case's own time comes from CTest's log
# (an entry of ctest may run a whole suite); the sum is of the entries' times.
# Usage: scripts/slow-tests.sh [BUILD_DIR] [COUNT]   (defaults: build/, 10)
# Times are wall seconds of the last run; under load they grow.
# With --costs first, prints instead the entries that took at least COUNT seconds (default 2)
# as tests/test-costs.txt lists them, the longest first: CTest starts a fresh build folder's
# entries in that order (cmake/CorvelaneAddTests.cmake), and every entry it does not list (one
# under COUNT, or one whose name changed since) after them all. Take the times from a run of the test
# command as a new user runs it (scripts/time-test-command.sh warm with KEEP=1, JOBS=2 on two
# cores), so that they are in proportion to each other there:
#   scripts/slow-tests.sh --costs CLONE/build > tests/test-costs.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
costs=""
if [ "${1:-}" = --costs ]; then
  costs=1
  shift
fi
build="${1:-${BUILD_DIR:-$root/build}}"
count="${2:-10}"
log="$build/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "no CTest log in $build: run ctest first" >&2; exit 1; }

if [ -n "$costs" ]; then
  cat <<'HEAD'
# The seconds the slowest CTest entries took in a run of the test command at JOBS=2 on two
# cores, then each entry's name; written by scripts/slow-tests.sh --costs. CTest starts a fresh
# build folder's entries in this order, the longest first, so that none of them starts last and
# decides when the run ends. A name no longer there is passed over; a build folder that has run
# its tests once orders them by its own times instead.
HEAD
  awk -v min="${2:-2}" '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3 }
    /^Test time = / && name != "" {
      seconds = $4 + 0
      if (seconds >= min) printf "%d %s\n", int(seconds) + (seconds > int(seconds)), name
      name = ""
    }' "$log" | sort -k1,1nr -k2
  exit 0
fi

total="$(awk '/^Test time = / { t += $4; n++ } END { printf "%.1f over %d entries", t, n }' "$log")"
echo "Test seconds in all: $total (ctest -j runs them side by side)"
echo
echo "The $count slowest tests:"
# "[       OK ] Suite.Name (N ms)" (a parameterised case adds ", where GetParam() = ..."); a case
# reported twice (an inner run in a namespace) keeps its longer time.
awk '/^\[       OK \] .* \([0-9]+ ms\)$|^\[  FAILED  \] .* \([0-9]+ ms\)$/ {
       name = $4; sub(/,$/, "", name); ms = $(NF - 1); sub(/^\(/, "", ms)
       if (ms + 0 > best[name]) best[name] = ms + 0
     }
     END { for (n in best) printf "%.2f %s\n", best[n] / 1000, n }' "$log" | sort -rn | awk -v n="$count" 'NR <= n' |
while read -r seconds name; do
  # "Suite.Name" or "Prefix/Suite.Name/N" for parameterised tests.
  plain="${name#*/}"
  plain="${plain%%/*}"
  suite="${plain%%.*}"
  test="${plain#*.}"
  file="$(grep -rlE "TEST(_F|_P)?\(\s*${suite}\s*,\s*${test}\s*\)" "$root/tests" 2>/dev/null | head -1 || true)"
  why=""
  if [ -n "$file" ]; then
    # What the file as a whole does; a test body cannot be cut out reliably with grep.
    n() { grep -cE "$1" "$file" || true; }
    sleeps="$(n 'sleep_for|usleep|[^a-z]sleep\(|nanosleep')"
    waits="$(n 'runUntil|wait_for|waitFor|wait_until|std::chrono::seconds\([0-9]+\)')"
    spawns="$(n 'spawnProgram|programPath\(\)|runCommand\(|popen\(')"
    selfruns="$(n 'runSelfInNamespace')"
    [ "$sleeps" != 0 ] && why+=" sleeps:$sleeps"
    [ "$waits" != 0 ] && why+=" timed-waits:$waits"
    [ "$spawns" != 0 ] && why+=" program-starts:$spawns"
    [ "$selfruns" != 0 ] && why+=" namespace-reruns:$selfruns"
    file="${file#"$root"/}"
  fi
  printf "%8.2f  %s\n          %s%s\n" "$seconds" "$name" "${file:-(source not found)}" "${why:+  —${why}}"
done
