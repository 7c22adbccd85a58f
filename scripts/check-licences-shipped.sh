#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed documentation folder (share/doc/corvelane-forge of a prefix or of the
# Debian package) against the machine-readable copyright file in it: every licence the file
# names (in a Files: stanza or a License: paragraph) has its paragraph, which names the file
# beside it that holds the licence's text; that file is there and holds that licence's text; and
# the copyright notice of each stanza other than "Files: *" (Inter's) is in its licence's file,
# as the licence asks that every copy carry the notice and the licence together.
# Usage: check-licences-shipped.sh DOC_FOLDER
set -euo pipefail
doc="$1"
copyright="$doc/copyright"
[ -s "$copyright" ] || { echo "no copyright file in $doc" >&2; exit 1; }
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "$copyright is not a machine-readable copyright file (no Format: line)" >&2; exit 1; }
failed=0
fail() { echo "$*" >&2; failed=1; }
# How each licence's text is recognised: a line it holds near its head.
title_of() {
  case "$1" in
    GPL-3.0-or-later) echo "GNU GENERAL PUBLIC LICENSE" ;;
    OFL-1.1) echo "SIL OPEN FONT LICENSE Version 1.1" ;;
    *) return 1 ;;
  esac
}
names="$(sed -n 's/^License: *//p' "$copyright" | sort -u)"
[ -n "$names" ] || fail "$copyright names no licence"
for name in $names; do
  # The licence's own paragraph: a License: line without a Files: stanza above it.
  paragraph="$(awk -v name="$name" '/^$/ { files = 0; inside = 0; next }
      /^Files:/ { files = 1 }
      /^License:/ { sub(/^License: */, ""); inside = (!files && $0 == name); next }
      inside && /^ / { print }' "$copyright")"
  [ -n "$paragraph" ] || { fail "$copyright names $name but has no License: paragraph for it"; continue; }
  text="$(tr '\n' ' ' <<<"$paragraph" | grep -o 'in the file [^ ]* beside this one' | head -n 1 | awk '{ print $4 }')"
  [ -n "$text" ] || { fail "$copyright's paragraph for $name names no file beside it holding its text"; continue; }
  [ -s "$doc/$text" ] || { fail "$name's text, $text, is not shipped in $doc"; continue; }
  title="$(title_of "$name")" || { fail "no way known here to recognise the text of $name: add it to $0"; continue; }
  head -n 20 "$doc/$text" | tr -s ' ' | grep -qF "$title" || fail "$doc/$text does not hold the text of $name (no \"$title\")"
  # The copyright notices of the stanzas under this licence (other than the project's own).
  while IFS= read -r notice; do
    [ -n "$notice" ] || continue
    grep -qF "Copyright (c) $notice" "$doc/$text" || fail "$doc/$text lacks the copyright notice \"$notice\" of the files under $name"
  done < <(awk -v name="$name" '/^$/ { files = ""; notice = ""; next }
      /^Files:/ { sub(/^Files: */, ""); files = $0 }
      /^Copyright:/ { sub(/^Copyright: */, ""); notice = $0 }
      /^License:/ && files != "" && files != "*" { sub(/^License: */, ""); if ($0 == name) print notice }' "$copyright")
done
[ "$failed" = 0 ] && echo "$doc ships the text of every licence its copyright file names ($(tr '\n' ' ' <<<"$names"| sed 's/ $//'))"
exit "$failed"
