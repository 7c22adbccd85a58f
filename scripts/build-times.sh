#!/usr/bin/env bash
# Prints what the last build of a build folder cost, from Ninja's log: compile seconds per source
# folder (tests per tested folder), the total, the ten slowest translation units, and the link
# seconds of each program and library.
# Usage: scripts/build-times.sh [BUILD_DIR]   (default: build/)
# Times are each step's wall time; on a loaded machine they grow together, so compare shares.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "no Ninja log in $build: build first" >&2; exit 1; }

# The log keeps every build; a step rebuilt later appears again, and its last line counts.
awk -F'\t' '
  NR > 1 && $4 ~ /\.o$/ { last[$4] = ($2 - $1) / 1000.0 }
  # Programs and libraries: the link (or archive) steps.
  NR > 1 && $4 !~ /\.(o|gch|cpp|h|cmake)$/ && $4 !~ /(^|\/)(CMakeFiles|build\.ninja|cmake\.verify_globs)/ {
    linked[$4] = ($2 - $1) / 1000.0
  }
  END {
    for (l in linked) { printf "link\t%.1f\t%s\n", linked[l], l; linktotal += linked[l] }
    printf "linktotal\t%.1f\t%d steps\n", linktotal, length(linked)
    for (o in last) {
      t = last[o]; total += t
      path = o; sub(/^.*CMakeFiles\/[^\/]+\.dir\//, "", path)
      n = split(path, p, "/")
      split(o, top, "/")
      key = top[1] (n > 1 ? "/" p[1] : "")
      if (o ~ /cmake_pch/) key = "precompiled headers"
      folder[key] += t
      printf "unit\t%.1f\t%s\n", t, path
    }
    for (k in folder) printf "folder\t%.1f\t%s\n", folder[k], k
    printf "total\t%.1f\t%d objects\n", total, length(last)
  }' "$log" >"$build/.build-times.tsv"

echo "Compile seconds per folder:"
awk -F'\t' '$1 == "folder" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn
awk -F'\t' '$1 == "total" { printf "%9.1f  total (%s)\n", $2, $3 }' "$build/.build-times.tsv"
echo
echo "Ten slowest translation units:"
awk -F'\t' '$1 == "unit" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn | head -10
echo
echo "Link (or archive) seconds per program and library:"
awk -F'\t' '$1 == "link" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn
awk -F'\t' '$1 == "linktotal" { printf "%9.1f  total (%s)\n", $2, $3 }' "$build/.build-times.tsv"
rm -f "$build/.build-times.tsv"
