#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what the last build of a build folder cost, from Ninja's log: compile seconds per source
# folder (a module's folders, and the tests' folders), its unity units and lone files together, the total, the ten slowest translation units, and the link
# seconds of each program and library.
# Usage: scripts/build-times.sh [--folders] [BUILD_DIR]   (default: build/)
#   --folders  the compile seconds of the 30 costliest folders only (what the test command prints at
#              its end)
# Times are each step's wall time, which on a loaded machine grow together (compare shares),
# unless the build ran through scripts/step-cpu.sh: then they are each step's CPU seconds (user +
# system), and a last line replays the build on two idle cores from them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folders_only=0
if [ "${1:-}" = --folders ]; then folders_only=1; shift; fi
build="${1:-${BUILD_DIR:-$root/build}}"
log="$build/.ninja_log"
cpu="$build/.step-cpu.tsv"
[ -f "$log" ] || { echo "no Ninja log in $build: build first" >&2; exit 1; }
[ -f "$cpu" ] || cpu=/dev/null

# The log keeps every build; a step rebuilt later appears again, and its last line counts. With
# CPU seconds recorded, they replace the wall time of the steps they cover (compiles and links;
# archives and generators keep their wall time).
awk -F'\t' '
  FILENAME == ARGV[1] { if (NF == 4) cputime[$4] = $1 + $2; next }
  FNR == 1 { next }
  {
    t = ($2 - $1) / 1000.0
    if ($4 in cputime) { t = cputime[$4]; measured++ }
    steps[$4] = t; start[$4] = $1
  }
  END {
    for (s in steps) {
      t = steps[s]
      if (s ~ /\.o$/) {
        total += t
        path = s; sub(/^.*CMakeFiles\/[^\/]+\.dir\//, "", path)
        n = split(path, p, "/")
        split(s, top, "/")
        # The folder below the module (module/folder), or below the tested module
        # (tests/module/folder).
        depth = top[1] == "tests" ? 3 : 2
        key = top[1] (n > 1 ? "/" p[1] : "") (depth == 3 && n > 2 ? "/" p[2] : "")
        # A unity file is named after its folder, with "_" for "/":
        # unity/<program>/tests_<module>_<folder>_<n>.cpp (tests),
        # <module>/unity/<module>_<folder>_<n>.cpp (module files); the small folders of a module
        # compiled together count as <module>/pooled.
        if (p[1] == "unity") {
          unit = p[n]; sub(/_[0-9]+\.cpp\.o$/, "", unit); gsub(/_/, "/", unit)
          k = split(unit, f, "/")
          key = f[1]
          for (i = 2; i <= k && i <= depth; i++) key = key "/" f[i]
        }
        folder[key] += t
        objects++
        printf "unit\t%.1f\t%s\n", t, path
      } else if (s ~ /\.gch$/) {
        folder["precompiled headers"] += t; total += t; objects++
        printf "unit\t%.1f\t%s\n", t, s
      } else if (s !~ /\.(cpp|h|hxx|cxx|cmake)$/ && s !~ /(^|\/)(CMakeFiles|build\.ninja|cmake\.verify_globs)/) {
        # Programs and libraries: the link (or archive) steps.
        printf "link\t%.1f\t%s\n", t, s; linktotal += t; links++
      }
      all += t
    }
    printf "linktotal\t%.1f\t%d steps\n", linktotal, links
    for (k in folder) printf "folder\t%.1f\t%s\n", folder[k], k
    printf "total\t%.1f\t%d objects\n", total, objects
    printf "all\t%.1f\t%d\n", all, measured
  }' "$cpu" "$log" >"$build/.build-times.tsv"

unit="$(awk -F'\t' '$1 == "all" { print ($3 > 0 ? "CPU seconds" : "wall seconds") }' "$build/.build-times.tsv")"
echo "Compile $unit per folder:"
# The test command's summary names the costliest folders; the full report names every one.
shown=$((folders_only ? 30 : 100000))
awk -F'\t' '$1 == "folder" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn |
  awk -v n="$shown" 'NR <= n { print } NR > n { more++; t += $1 } END { if (more) printf "%9.1f  %d more folders\n", t, more }'
awk -F'\t' '$1 == "total" { printf "%9.1f  total (%s)\n", $2, $3 }' "$build/.build-times.tsv"
if ((folders_only)); then
  rm -f "$build/.build-times.tsv"
  exit 0
fi
echo
echo "Ten slowest translation units:"
awk -F'\t' '$1 == "unit" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn | awk 'NR <= 10'
echo
echo "Link (or archive) $unit per program and library:"
awk -F'\t' '$1 == "link" { printf "%9.1f  %s\n", $2, $3 }' "$build/.build-times.tsv" | sort -rn
awk -F'\t' '$1 == "linktotal" { printf "%9.1f  total (%s)\n", $2, $3 }' "$build/.build-times.tsv"
awk -F'\t' '$1 == "all" { printf "%9.1f  every step (%.1f minutes)\n", $2, $2 / 60 }' "$build/.build-times.tsv"

if [ "$cpu" != /dev/null ]; then
  # Two idle cores: the steps started in the order Ninja started them (which respects their
  # dependencies), each on whichever of two job slots frees first, each lasting its CPU time.
  # A step that waits on another still running is not modelled: the replay is a lower bound.
  awk -F'\t' '
    FILENAME == ARGV[1] { if (NF == 4) cputime[$4] = $1 + $2; next }
    FNR == 1 { next }
    { t = ($2 - $1) / 1000.0; if ($4 in cputime) t = cputime[$4]; step[$4] = t; begin[$4] = $1 }
    END {
      n = 0
      for (s in step) { n++; order[n] = s }
      # Insertion sort by start time (a few hundred steps).
      for (i = 2; i <= n; i++) {
        s = order[i]; j = i - 1
        while (j > 0 && begin[order[j]] > begin[s]) { order[j + 1] = order[j]; j-- }
        order[j + 1] = s
      }
      a = 0; b = 0
      for (i = 1; i <= n; i++) { if (a <= b) a += step[order[i]]; else b += step[order[i]] }
      printf "\nTwo idle cores, replayed from the CPU seconds in Ninja'"'"'s order: %.1f minutes of build\n", (a > b ? a : b) / 60
    }' "$cpu" "$log"
fi
rm -f "$build/.build-times.tsv"
