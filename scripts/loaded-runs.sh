#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one label of tests (default: app, the tests that start the whole program), or the whole
# suite, again and again on two pinned cores that stress-ng loads as well, so that a test
# depending on timing shows.
# Usage: scripts/loaded-runs.sh [BUILD_DIR]
#   RUNS (default 20), LABEL (default app; "all" or empty: every entry of the suite), CORES
#   (default 0,1), STRESSORS (stress-ng's CPU workers on those cores, default 2), TEST_JOBS
#   (default 8, as the test command at JOBS=2), EXCLUDE (a regular expression of entries left
#   out, as ctest -E takes it: one that another change is dividing, say; the summary names it),
#   SELECT (a regular expression of the entries run, as ctest -R takes it, within the label;
#   LABEL=all with it runs just those entries).
# Prints a line per run (exit status, seconds, load average, ctest's summary) and the failing
# cases of every run; keeps each run's CTest log beside the build folder as loaded-run-N.log,
# and a failed run's console (each failing entry's output with it) as loaded-run-N.out, which
# another ctest in the same build folder cannot replace as it replaces CTest's own log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)"
runs="${RUNS:-20}"
label="${LABEL-app}"
select=(-L "$label")
what="the $label tests"
if [ -z "$label" ] || [ "$label" = all ]; then
  select=()
  what="the whole suite"
fi
if [ -n "${SELECT:-}" ]; then
  select+=(-R "$SELECT")
  what="$what matching $SELECT"
fi
if [ -n "${EXCLUDE:-}" ]; then
  select+=(-E "$EXCLUDE")
  what="$what but $EXCLUDE"
fi
cores="${CORES:-0,1}"
command -v stress-ng >/dev/null || { echo "stress-ng is missing: scripts/install-deps.sh installs it" >&2; exit 1; }

failed_runs=0
for i in $(seq 1 "$runs"); do
  stress-ng --cpu "${STRESSORS:-2}" --taskset "$cores" --timeout 3600s >/dev/null 2>&1 &
  stress=$!
  start=$(date +%s)
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  status=0
  (cd "$build" && taskset -c "$cores" ctest "${select[@]}" -j "${TEST_JOBS:-8}" --timeout 600 \
    --output-on-failure) >"$build/loaded-run-$i.out" 2>&1 ||
    status=$?
  kill "$stress"
  wait "$stress" 2>/dev/null || true
  cp "$build/Testing/Temporary/LastTest.log" "$build/loaded-run-$i.log"
  echo "run $i: exit $status, $(($(date +%s) - start)) s, load $load -> $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$(grep -E 'tests passed' "$build/loaded-run-$i.out" || echo 'no summary')"
  if [ "$status" != 0 ]; then
    failed_runs=$((failed_runs + 1))
    "$root/scripts/test-report.sh" "$build" | grep -A100 '^Failing tests' | grep '^  ' || true
  else
    rm -f "$build/loaded-run-$i.out"
  fi
done
echo "$runs runs of $what on cores $cores beside stress-ng: $failed_runs with a failure"
[ "$failed_runs" = 0 ]
