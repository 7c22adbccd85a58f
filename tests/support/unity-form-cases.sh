#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of scripts/unity-wrap-tests.py --list-unfit with its cache of answers (a cache folder
# made here): a second listing gives what the first gave, and a file whose text changed is read
# again, in both directions. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
tree="$work/tree"
mkdir -p "$tree/tests/x"
failures=0

wrapped='#include <vector>

namespace TestFile_x_WrappedTest {
int helper() { return 1; }
}  // namespace TestFile_x_WrappedTest
'
plain='#include <vector>

namespace {
int helper() { return 1; }
}
'
printf '%s' "$wrapped" >"$tree/tests/x/WrappedTest.cpp"
printf '%s' "$plain" >"$tree/tests/x/PlainTest.cpp"
printf '#include <vector>\nint main() { return 0; }\n' >"$tree/tests/x/MainTest.cpp"

# WANT: the listing expected, the files one a line.
listing() {
  local what="$1" want="$2" got
  got="$(/usr/bin/python3 "$root/scripts/unity-wrap-tests.py" --list-unfit "$tree")"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: listed [$got], wanted [$want]"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

listing "first listing" $'tests/x/MainTest.cpp\ntests/x/PlainTest.cpp'
[ -n "$(ls "$XDG_CACHE_HOME/corvelane-forge/unity-form" 2>/dev/null)" ] ||
  { echo "FAIL no answer kept in the cache folder"; failures=$((failures + 1)); }
listing "the same files again, from the cache" $'tests/x/MainTest.cpp\ntests/x/PlainTest.cpp'
printf '%s' "$plain" >"$tree/tests/x/WrappedTest.cpp"
listing "a wrapped file changed to plain code" $'tests/x/MainTest.cpp\ntests/x/PlainTest.cpp\ntests/x/WrappedTest.cpp'
printf '%s' "${wrapped//WrappedTest/PlainTest}" >"$tree/tests/x/PlainTest.cpp"
listing "a plain file wrapped" $'tests/x/MainTest.cpp\ntests/x/WrappedTest.cpp'
# A cache folder that cannot be made (a file stands where it would be; a mode would not stop
# root): every file is read, as without a cache.
printf 'not a folder' >"$work/file"
XDG_CACHE_HOME="$work/file" listing "a cache folder that cannot be made" $'tests/x/MainTest.cpp\ntests/x/WrappedTest.cpp'
exit $((failures > 0))
