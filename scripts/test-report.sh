#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the test command prints after ctest: the compile seconds of each folder in the last build
# (scripts/build-times.sh), then the tests counted case by case from CTest's log (an entry of
# ctest may be a whole test suite run in one process), naming every failing case and the log.
# Usage: test-report.sh BUILD_DIR [SIDE_BY_SIDE_LOG]
# With SIDE_BY_SIDE_LOG (the log of the run with every entry side by side, whose failed entries
# the last run, CTest's own log, ran again one at a time), a case counts by its result alone and
# those that failed side by side and passed alone are named.
# Ends with a "Tests: N passed, N failed, N skipped" line, and fails when a case skipped for a
# missing command.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?build folder}"
log="$build/Testing/Temporary/LastTest.log"
together="${2:-}"

if [ -f "$build/.ninja_log" ]; then
  echo
  "$root/scripts/build-times.sh" --folders "$build" || true
fi
[ -f "$log" ] || { echo "no CTest log in $build: the tests did not run"; exit 0; }

# Each entry's output lies between its "Output:" and "<end of output>" lines, followed by its
# result. GoogleTest marks each case "[       OK ]", "[  FAILED  ]" or "[  SKIPPED ]" with its
# time; a case that was started and never ended (a crash, a time-out) fails. An entry without
# GoogleTest cases counts once, by its result.
cases() {
  awk '
  # A case can be reported twice (a test that runs its own program again in a namespace shows
  # the inner run too): each name counts once, by its worst result.
  function note(name, rank, why) {
    sub(/,$/, "", name)
    if (rank > result[name]) { result[name] = rank; reason[name] = why }
  }
  function close_entry(status) {
    if (!in_entry) return
    if (cases == 0) note(entry, status ~ /Passed/ ? 2 : status ~ /Not Run|Skipped|Disabled/ ? 1 : 3, status)
    else if (running != "" && status !~ /Passed/) { sub(/\.$/, "", status); note(running, 3, "its process ended while it ran: " status) }
    in_entry = 0
  }
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); entry = $0; cases = 0; running = ""; in_entry = 1; next }
  !in_entry { next }
  /^\[ RUN      \] / { running = $4; cases++; next }
  /^\[       OK \] .* \([0-9]+ ms\)$/ { note($4, 2, ""); running = ""; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { note($4, 1, ""); running = ""; next }
  /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { note($4, 3, ""); running = ""; next }
  /^Test (Passed|Failed)|^\*\*\*|^Test not run|^Other/ { close_entry($0); next }
  END { for (name in result) print result[name] "\t" name "\t" reason[name] }' "$1"
}

# Each case's result (3 failed, 2 passed, 1 skipped) and why; a case run again alone counts by
# that run.
results="$(cases "$log")"
alone=""
side_by_side=""
if [ -n "$together" ] && [ -f "$together" ]; then
  alone="$results"
  side_by_side="$(cases "$together")"
  results="$(awk -F'\t' 'NR == FNR { again[$2] = $0; next } { print ($2 in again) ? again[$2] : $0 }' \
    <(printf '%s\n' "$alone") <(printf '%s\n' "$side_by_side"))"
fi
report="$(awk -F'\t' '
  $1 == 3 { failed++; print "failed\t" $2 ($3 != "" ? " (" $3 ")" : "") }
  $1 == 2 { passed++ }
  $1 == 1 { skipped++ }
  END { printf "counts\t%d\t%d\t%d\n", passed, failed, skipped }' <<<"$results")"

echo
if [ -n "$alone" ]; then
  flaky="$(awk -F'\t' 'NR == FNR { if ($1 == 2) passed[$2] = 1; next } $1 == 3 && ($2 in passed) { print "  " $2 }' \
    <(printf '%s\n' "$alone") <(printf '%s\n' "$side_by_side") | sort)"
  if [ -n "$flaky" ]; then
    echo "Failed beside the other tests and passed alone (their output side by side: $together):"
    printf '%s\n' "$flaky"
  fi
fi
if grep -q "^failed" <<<"$report"; then
  echo "Failing tests (one alone: its test program with --gtest_filter=Suite.Name, those of app and"
  echo "controller through scripts/in-network-namespace.sh):"
  grep "^failed" <<<"$report" | cut -f2- | sort | sed 's/^/  /'
fi
if [ -n "$alone" ]; then
  echo "Log of every test's output: $together (side by side), $log (the failed entries again, alone)"
else
  echo "Log of every test's output: $log"
fi
# A case may skip for what a machine cannot have (a kernel feature, a pointer), never for a
# command or package that scripts/install-deps.sh's test list can install: GoogleTest writes
# the reason on the line after "...: Skipped". A reason that says "here" names the machine's
# limit ("loop devices are not available here").
unmet="$(awk '/: Skipped$/ { if ((getline reason) > 0 && tolower(reason) ~ /missing|not installed|not available|not found/ && reason !~ / here/) print reason }' \
  "${together:-$log}" | sort | uniq -c | sort -rn)"
if [ -n "$unmet" ]; then
  echo "Cases skipped for a command the test list can install (add its package to scripts/install-deps.sh):"
  sed 's/^/  /' <<<"$unmet"
fi
awk -F'\t' '$1 == "counts" { printf "Tests: %d passed, %d failed, %d skipped\n", $2, $3, $4 }' <<<"$report"
[ -z "$unmet" ]
