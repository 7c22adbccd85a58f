#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Rewrites artwork/stylekit/LetteringTables.cpp, the lettered marks' outlines, from the Inter
# faces of the fonts-inter package. Run by hand after changing the generator
# (scripts/lettering/LetteringGenerator.cpp); the program never reads a font for these marks.
# Usage: scripts/generate-lettering.sh [BUILD_FOLDER] (default build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
fonts=/usr/share/fonts/opentype/inter
[ -f "$fonts/Inter-Black.otf" ] || { echo "needs fonts-inter ($fonts)" >&2; exit 1; }
cmake --build "$root/$build" --target cvl_lettering_generator
out="$root/artwork/stylekit/LetteringTables.cpp"
QT_QPA_PLATFORM=offscreen "$root/$build/scripts/lettering/cvl_lettering_generator" "$fonts" > "$out.new"
mv "$out.new" "$out"
echo "wrote $out"
