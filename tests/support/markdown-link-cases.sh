#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of scripts/check-markdown-links.py on small checkouts made here, one link each in
# docs/guide.md: every kind of link that opens nothing is refused and named with its line, and
# the links it is not to look at (web addresses, code) pass. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# NAME, the text of docs/guide.md, WANT 0 (accepted) or 1 (refused, naming docs/guide.md:LINE).
check() {
  local name="$1" text="$2" want="$3" line="${4:-}" tree="$work/tree$RANDOM$RANDOM"
  mkdir -p "$tree/docs"
  printf '# Top\n\n## Building it\n' >"$tree/README.md"
  printf '# Other\n' >"$tree/docs/other.md"
  printf '# Guide\n\n%b\n' "$text" >"$tree/docs/guide.md"
  git -C "$tree" init -q && git -C "$tree" add -A
  local output status
  output="$(python3 "$root/scripts/check-markdown-links.py" "$tree" 2>&1)"
  status=$?
  if [ "$status" != "$want" ] || { [ "$want" = 1 ] && ! grep -qF "docs/guide.md:$line:" <<<"$output"; }; then
    echo "FAILED: $name: exit $status, expected $want (line $line)"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check "a link beside the file" "See [other](other.md)." 0
check "a link up to the root's file" "See [the README](../README.md)." 0
check "a link to a heading that is there" "See [building](../README.md#building-it)." 0
check "a link to a heading of its own file" "See [the top](#guide)." 0
check "a web address" "See [the site](https://example.org/none.md)." 0
check "a link inside code" "Type \`[x](missing.md)\`." 0
check "a link inside a fenced block" '```\n[x](missing.md)\n```' 0
check "a link written from the checkout's root" "See [other](docs/other.md)." 1 3
check "a file that is not there" "See [gone](gone.md)." 1 3
check "a heading that is not there" "See [building](../README.md#running-it)." 1 3
check "a reference link to nothing" "[gone]: ../gone.md" 1 3
check "an image that is not there" "![shot](shots/one.png)" 1 3
check "a link out of the checkout" "See [far](../../elsewhere.md)." 1 3
check "a link from the file system's root" "See [abs](/etc/hostname)." 1 3

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "every case holds"
