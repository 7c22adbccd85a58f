#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of scripts/licence-notices.sh on small source trees made here: each file carries the
# licence the tree's COPYRIGHT gives it, and a file holding font data (what the lettering
# generator writes, or a file whose head says it is derived from a font under the Open Font
# License) must be given the font's licence there. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

copyright_gpl='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/

Files: *
Copyright: us
License: GPL-3.0-or-later
'
copyright_ofl="$copyright_gpl
Files: art/Outlines.cpp
Copyright: the font's authors
License: OFL-1.1
"
generator='out="$root/art/Outlines.cpp"'
# A tree with COPYRIGHT (gpl or ofl), FILE (art/Outlines.cpp with the lettering generator's
# script naming it as its output) holding HEAD as its first lines; WANT is 0 (accepted) or 1 (refused),
# and a refusal's output must hold SAYS.
check() {
  local name="$1" copyright="$2" file="$3" head="$4" want="$5" says="${6:-}" tree="$work/tree$RANDOM$RANDOM"
  mkdir -p "$tree/scripts" "$tree/$(dirname "$file")"
  if [ "$copyright" = ofl ]; then printf '%s' "$copyright_ofl" >"$tree/COPYRIGHT"; else printf '%s' "$copyright_gpl" >"$tree/COPYRIGHT"; fi
  [ "$file" = art/Outlines.cpp ] &&
    printf '#!/bin/sh\n# SPDX-License-Identifier: GPL-3.0-or-later\n%s\n' "$generator" >"$tree/scripts/generate-lettering.sh"
  printf '%b\nint x;\n' "$head" >"$tree/$file"
  local output status
  output="$("$root/scripts/licence-notices.sh" "$tree" 2>&1)"
  status=$?
  if [ "$status" != "$want" ]; then
    echo "FAILED: $name: exit $status, expected $want"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  elif [ "$want" = 1 ] && ! grep -qF -- "$says" <<<"$output"; then
    echo "FAILED: $name was refused without saying \"$says\":"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

gpl='// SPDX-License-Identifier: GPL-3.0-or-later'
ofl='// SPDX-License-Identifier: OFL-1.1'
derived='// Outlines derived from a face under the SIL Open\n// Font License 1.1.'
check "a plain file under the project's licence" gpl src/Plain.cpp "$gpl" 0
check "the generator's output under the font's licence, given it" ofl art/Outlines.cpp "$ofl" 0
check "the generator's output under the project's licence" ofl art/Outlines.cpp "$gpl" 1 \
  'art/Outlines.cpp has no "SPDX-License-Identifier: OFL-1.1" line'
check "the generator's output that COPYRIGHT leaves under the project's licence" gpl art/Outlines.cpp "$ofl" 1 \
  'art/Outlines.cpp holds font data, but COPYRIGHT gives it GPL-3.0-or-later'
check "a file derived from a font, by its head, that COPYRIGHT does not name" gpl src/Glyphs.cpp "$ofl\n$derived" 1 \
  'src/Glyphs.cpp holds font data, but COPYRIGHT gives it GPL-3.0-or-later'
check "a plain file claiming the font's licence" gpl src/Plain.cpp "$ofl" 1 \
  'src/Plain.cpp has no "SPDX-License-Identifier: GPL-3.0-or-later" line'
check "a protobuf file without a notice" gpl proto/channel.proto 'syntax = "proto2";' 1 \
  'proto/channel.proto has no "SPDX-License-Identifier: GPL-3.0-or-later" line'
check "a longer identifier that starts with the licence's" gpl src/Plain.cpp '// SPDX-License-Identifier: GPL-3.0-or-later-with-more' 1 \
  'src/Plain.cpp has no'
[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
