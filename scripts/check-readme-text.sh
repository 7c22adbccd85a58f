#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a newcomer reads first holds: the README's first lists promise no streaming service or
# radio without saying in the same entry that their hosts and keys must be set first and where,
# no prose line is wider than 100 characters (they break mid-sentence at 80 columns), and the
# README names the program's licence.
# Usage: check-readme-text.sh README
set -euo pipefail
readme="$1"
failed=0
fail() { echo "$*" >&2; failed=1; }
services='[Ss]treaming (catalogues|services)|[Rr]adio|Qobuz|TIDAL|HRA|Last\.fm'

# The entries of "What it does" (a bullet with its continuation lines) and the rows of the
# table of what the machine needs.
entries="$(awk '
  /^## / { section = $0; next }
  section == "## What it does" && /^- / { if (entry != "") print entry; entry = $0; next }
  section == "## What it does" && /^  / { entry = entry " " substr($0, 3); next }
  section == "## What it needs" || section == "## What you need" { if (/^\| /) print }
  END { if (entry != "") print entry }' "$readme")"
[ -n "$entries" ] || fail "the README has no \"What it does\" list"
while IFS= read -r entry; do
  grep -qE "$services" <<<"$entry" || continue
  grep -q "hosts and keys" <<<"$entry" && grep -qiE "settings?" <<<"$entry" ||
    fail "names a service without saying it needs its hosts and keys set first, and where: $entry"
done <<<"$entries"

# Prose only: code blocks (four spaces in, six inside a list), tables and pictures keep their width.
wide="$(awk 'length($0) > 100 && !/^    / && !/^\|/ && !/^!\[/ { print NR ": " $0 }' "$readme")"
[ -z "$wide" ] || fail "README prose lines over 100 characters:"$'\n'"$wide"

grep -q "GNU General Public License" "$readme" || fail "the README does not name the program's licence"
[ "$failed" = 1 ] || echo "the README's first lists, widths and licence hold"
exit "$failed"
