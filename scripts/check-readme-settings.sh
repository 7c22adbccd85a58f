#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every setting the README names is one the program reads: each `"Name"` it quotes, and each
# member of its example settings file, is a name the program's sources give the settings store
# and the built program holds. The example file is one JSON object, as defaults.json must be.
# Usage: check-readme-settings.sh README SOURCE_ROOT PROGRAM
set -euo pipefail
readme="$1"
root="$2"
program="$3"
failed=0
fail() { echo "$*" >&2; failed=1; }

# The example settings file: the indented lines of "## Settings" from "{" to "}".
example="$(awk '/^## / { section = $0 }
                section == "## Settings" && /^    \{$/ { inside = 1 }
                inside && /^    / { print substr($0, 5) }
                inside && /^    \}$/ { inside = 0 }' "$readme")"
[ -n "$example" ] || fail "the README's \"Settings\" gives no example settings file"
if [ -n "$example" ] && ! python3 -c 'import json, sys; json.loads(sys.stdin.read())' <<<"$example" 2>/dev/null; then
  fail "the README's example settings file is not one JSON object:"$'\n'"$example"
fi
names="$( (grep -o '`"[A-Z][A-Za-z0-9]*"' "$readme" | tr -d '`"'
           grep -o '^ *"[A-Z][A-Za-z0-9]*":' <<<"$example" | tr -d ' ":') | sort -u)"
[ -n "$names" ] || fail "the README names no setting"
# The program's own sources: what the tests, benchmarks and fuzzers name proves nothing.
sources="$(find "$root" -path "$root/tests" -prune -o -path "$root/bench" -prune -o -path "$root/fuzz" -prune -o \
  -path "$root/build*" -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)"
for name in $names; do
  # shellcheck disable=SC2086
  grep -qF "\"$name\"" $sources || { fail "the README names the setting $name, which no source of the program reads"; continue; }
  grep -qaF "$name" "$program" || fail "the README names the setting $name, which the built program does not hold"
done
[ "$failed" = 1 ] || echo "the README names $(wc -w <<<"$names") settings, each read by the program"
exit "$failed"
