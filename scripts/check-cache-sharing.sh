#!/usr/bin/env bash
# Holds the build's compile commands to what lets the compiler cache share objects between
# checkouts: no definition names an absolute path of the checkout or of the build (ccache
# rewrites include folders below its base folder, but never a path inside a definition's
# value, so one such definition makes every object of its target miss in another checkout).
# Absolute paths go into the generated BuildPaths.h instead.
# Usage: check-cache-sharing.sh SOURCE_ROOT BUILD
set -euo pipefail
root="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
[ -f "$build/build.ninja" ] || { echo "no build.ninja in $build" >&2; exit 1; }
found="$(grep -E '^ *DEFINES = ' "$build/build.ninja" | tr ' ' '\n' | grep -F -e "$root" -e "$build" | sort -u || true)"
if [ -n "$found" ]; then
  echo "these compile definitions hold an absolute path of the checkout, so the compiler cache cannot share their objects between checkouts (move them into cmake/BuildPaths.h.in):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no compile definition holds a path of $root or $build"
