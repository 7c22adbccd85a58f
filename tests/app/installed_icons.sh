#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's icon as an install leaves it: cmake --install into a fresh prefix, then each of
# the three hicolor sizes a square PNG of its size, with the pictogram's bar in highlightBlue
# (134 131 247 at 8 bits, within 2) and a transparent corner.
# Usage: installed_icons.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for n in 48 128 256; do
  icon="$prefix/share/icons/hicolor/${n}x${n}/apps/corvelane-forge.png"
  if [ ! -f "$icon" ]; then
    echo "missing $icon"
    status=1
    continue
  fi
  size=$(identify -format '%m %w %h' "$icon")
  [ "$size" = "PNG $n $n" ] || { echo "$n: $size"; status=1; }
  # The bar's middle: x 0.6, y 0.93 up from the bottom.
  bar=$(convert "$icon" -format "%[fx:round(255*p{$((n * 6 / 10)),$((n * 7 / 100))}.r)] %[fx:round(255*p{$((n * 6 / 10)),$((n * 7 / 100))}.g)] %[fx:round(255*p{$((n * 6 / 10)),$((n * 7 / 100))}.b)]" info:)
  echo "$bar" | awk '{ exit ($1 - 134)^2 <= 4 && ($2 - 131)^2 <= 4 && ($3 - 247)^2 <= 4 ? 0 : 1 }' ||
    { echo "$n: bar $bar"; status=1; }
  corner=$(convert "$icon" -format '%[fx:round(255*p{0,0}.a)]' info:)
  [ "$corner" = 0 ] || { echo "$n: corner alpha $corner"; status=1; }
done
[ "$status" = 0 ] && echo "three icons installed"
exit "$status"
