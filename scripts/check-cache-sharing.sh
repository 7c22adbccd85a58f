#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds the build to what lets the compiler cache share objects between checkouts:
# - no compile definition names an absolute path of the checkout or of the build (ccache
#   rewrites include folders below its base folder, but never a path inside a definition's
#   value, so one such definition makes every object of its target miss in another checkout);
#   absolute paths go into the generated BuildPaths.cpp instead (platform/process/BuildPaths.h);
# - no header CMake writes around a precompiled header names such a path (the precompiled
#   header then misses ccache's direct lookup in every other checkout);
# - built through ccache, every precompiled header has the checksum of its inputs beside it
#   (scripts/cache-compile.sh), and that checksum is the same for one header compiled in two
#   checkouts and changes with the header: GCC never writes the same precompiled header twice,
#   so ccache hashing its bytes made every file using one compiled in a checkout miss there.
# Usage: check-cache-sharing.sh SOURCE_ROOT BUILD
set -euo pipefail
root="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
[ -f "$build/build.ninja" ] || { echo "no build.ninja in $build" >&2; exit 1; }
status=0

found="$(grep -E '^ *DEFINES = ' "$build/build.ninja" | tr ' ' '\n' | grep -F -e "$root" -e "$build" | sort -u || true)"
if [ -n "$found" ]; then
  echo "these compile definitions hold an absolute path of the checkout, so the compiler cache cannot share their objects between checkouts (move them into cmake/BuildPaths.cpp.in):" >&2
  echo "$found" >&2
  status=1
fi

wrappers="$(find "$build" -name cmake_pch.hxx -path '*/CMakeFiles/*' | sort)"
[ -n "$wrappers" ] || { echo "no precompiled header in $build" >&2; exit 1; }
named="$(grep -l -F -e "$root" -e "$build" $wrappers || true)"
if [ -n "$named" ]; then
  echo "these precompiled headers' wrappers name an absolute path of the checkout, so ccache never finds the header directly in another checkout (name the header below the source root: <cmake/...>):" >&2
  echo "$named" >&2
  status=1
fi

if grep -q -F 'scripts/cache-compile.sh' "$build/CMakeFiles/rules.ninja"; then
  for wrapper in $wrappers; do
    if [ -f "$wrapper.gch" ] && [ ! -f "$wrapper.gch.sum" ]; then
      echo "$wrapper.gch has no checksum beside it, so every file using it misses the cache in another checkout" >&2
      status=1
    fi
  done

  # One header compiled in two checkouts through the launcher, with the cache itself off.
  compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
  ccache="$(sed -n 's/^CCACHE_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  header_sum() {
    local checkout="$work/$1"
    mkdir -p "$checkout/build"
    printf '#include <vector>\ninline int %s() { return 1; }\n' "$2" >"$checkout/common.h"
    (cd "$checkout/build" && CCACHE_DISABLE=1 CCACHE_BASEDIR="$checkout" "$root/scripts/cache-compile.sh" \
      "$ccache" "$compiler" -I"$checkout" -x c++-header -o common.h.gch -c "$checkout/common.h") ||
      { echo "the launcher could not compile a header in $checkout" >&2; return 1; }
    [ -f "$checkout/build/common.h.gch.sum" ] || { echo "the launcher wrote no checksum beside $checkout/build/common.h.gch" >&2; return 1; }
    cat "$checkout/build/common.h.gch.sum"
  }
  first="$(header_sum one shared)" || status=1
  second="$(header_sum other-checkout shared)" || status=1
  changed="$(header_sum changed renamed)" || status=1
  if [ -z "$first" ] || [ "$first" != "$second" ]; then
    echo "one header compiled in two checkouts has two checksums ($first, $second): its users miss the cache in the second" >&2
    status=1
  fi
  if [ -n "$first" ] && [ "$first" = "$changed" ]; then
    echo "a changed header kept its checksum ($first): its users would take objects built against the old one" >&2
    status=1
  fi
fi

[ "$status" = 0 ] && echo "no compile definition or precompiled header wrapper holds a path of $root or $build; precompiled headers carry checksums that two checkouts share"
exit "$status"
