#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file includes a folder on a higher floor than its own, or a sibling on the same
# floor, as cmake/layers.txt orders them; names the file and line of each such include.
# Usage: check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
list="$root/cmake/layers.txt"
cd "$root"

# "folder floor" pairs: floors count from 1 at the bottom; the free folders get floor 0; the
# self-contained ones are listed again as "folder alone".
pairs=$(awk '
  /^[[:space:]]*(#|$)/ { next }
  $1 == "any" { for (i = 2; i <= NF; i++) print $i, 0; next }
  $1 == "alone" { for (i = 2; i <= NF; i++) print $i, "alone"; next }
  { floor++; for (i = 1; i <= NF; i++) print $i, floor }
' "$list")

# Every "#include "folder/..."" of our sources, as "file:line:text"; build trees are not ours.
mapfile -t files < <(find . \( -path ./build\* -o -path ./.git -o -path ./.cache \) -prune -o \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) -type f -print |
  sed 's|^\./||' | sort)

report=$(printf '%s\n' "${files[@]}" | xargs -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' |
  awk -v pairs="$pairs" '
    BEGIN {
      n = split(pairs, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], f, " ")
        if (f[1] == "") continue
        if (f[2] == "alone") alone[f[1]] = 1; else floorOf[f[1]] = f[2]
      }
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      own = file; sub(/\/.*/, "", own); to = target; sub(/\/.*/, "", to)
      if (!(own in floorOf) || !(to in floorOf) || own == to) next
      if (own in alone) {
        printf "%s:%s: includes \"%s\": %s/ includes nothing of ours outside itself\n", file, line, target, own
        next
      }
      if (floorOf[own] == 0) next
      if (floorOf[to] == 0)
        printf "%s:%s: includes \"%s\": %s/ may include any floor, but no floor includes it\n", file, line, target, to
      else if (floorOf[to] > floorOf[own])
        printf "%s:%s: includes \"%s\": %s/ is on a higher floor than %s/\n", file, line, target, to, own
      else if (floorOf[to] == floorOf[own])
        printf "%s:%s: includes \"%s\": %s/ is a sibling of %s/ on the same floor\n", file, line, target, to, own
    }')

if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "check-layers: $(printf '%s\n' "$report" | wc -l) include(s) against the floors of cmake/layers.txt"
  exit 1
fi
echo "check-layers: ${#files[@]} files, every include points down (cmake/layers.txt)"
