#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of cmake/CorvelaneAddTests.cmake on a made-up test program's listing: the entries it
# writes and their COST, with and without a list of seconds, since CTest starts a fresh build
# folder's entries in the order of that COST. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/program" <<'LISTING'
#!/bin/sh
printf 'Small.\n  One\n  Two\nAlone.\n  Slow\n  Quick\nLarge.\n  A\n  B\n  C\n  D\n  E\n  F\n'
LISTING
chmod +x "$work/program"
printf 'Alone  # a suite of one entry per test\n' >"$work/isolated.txt"
printf '# seconds, then the entry\n250 Alone.Slow\n40 Large.*\n7 Small.*\n3 Gone.*\n' >"$work/costs.txt"

# The entries' names and COST, "NAME COST" a line, in the order written.
entries() {
  cmake -D "TEST_EXECUTABLE=$work/program" -D "WORKING_DIR=$work" -D "CTEST_FILE=$work/out.cmake" \
    -D "ISOLATED_LIST=$work/isolated.txt" -D TEST_TIMEOUT=300 -D SUITE_TIMEOUT=600 "$@" \
    -P "$root/cmake/CorvelaneAddTests.cmake" >/dev/null || return 1
  sed -n 's/^add_test(\[==\[\([^]]*\)\]==\].*/\1/p' "$work/out.cmake" >"$work/names"
  grep -o 'COST [0-9]*' "$work/out.cmake" | cut -d' ' -f2 >"$work/costs"
  paste -d' ' "$work/names" "$work/costs"
}

expect() {
  local what="$1" want="$2" got="$3"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what:"; echo "  got:    ${got//$'\n'/; }"; echo "  wanted: ${want//$'\n'/; }"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

expect "without a list: the tests of a listed suite first (1000), then the suites by their tests" \
  $'Alone.Slow 1000\nAlone.Quick 1000\nLarge.* 6\nSmall.* 2' "$(entries)"
expect "with the list: the listed entries before the others (1000 and their seconds), the slowest first" \
  $'Alone.Slow 1250\nAlone.Quick 1000\nLarge.* 1040\nSmall.* 1007' "$(entries -D "COST_LIST=$work/costs.txt")"
expect "a list that is not there changes nothing" \
  $'Alone.Slow 1000\nAlone.Quick 1000\nLarge.* 6\nSmall.* 2' "$(entries -D "COST_LIST=$work/none.txt")"
exit $((failures > 0))
