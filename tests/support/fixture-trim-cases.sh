#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of scripts/trim-fixture-cache.sh on a made-up cache: what it takes out by age and by
# size, and what it never touches (other files, what a link points to, what is new).
# Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
cache="$work/cache"

# A cache entry NAME of KIB kibibytes made HOURS hours ago (a folder where NAME ends in /).
entry() {
  local name="$1" kib="$2" hours="$3"
  if [[ "$name" == */ ]]; then
    mkdir -p "$cache/$name"
    head -c $((kib * 1024)) /dev/zero >"$cache/$name/part"
    touch -d "$hours hours ago" "$cache/$name/part"
  else
    head -c $((kib * 1024)) /dev/zero >"$cache/$name"
  fi
  touch -d "$hours hours ago" "$cache/${name%/}"
}

expect() {
  local what="$1" want="$2"
  local got
  got="$(cd "$cache" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what:"; echo "  left:   $got"; echo "  wanted: $want"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

reset() { rm -rf "$cache"; mkdir -p "$cache"; }

reset
entry 0123456789abcdef.wav 4 960
entry 1123456789abcdef.flac 4 696
entry 2123456789abcdef/ 4 1080
entry answer-0123456789abcdef-0123456789abcdef-12 1 744
entry .making-12-3.wav 1 960
entry .lock-3123456789abcdef.wav 0 960
entry notes.txt 1 9600
"$root/scripts/trim-fixture-cache.sh" "$cache"
expect "by age: what was made over 30 days ago goes, folders and answers too; what is not the cache's stays" \
  "1123456789abcdef.flac notes.txt "

reset
echo kept >"$work/outside"
touch -d "90 days ago" "$work/outside"
ln -s "$work/outside" "$cache/4123456789abcdef.wav"
touch -h -d "90 days ago" "$cache/4123456789abcdef.wav"
"$root/scripts/trim-fixture-cache.sh" "$cache"
expect "a link of the cache's name goes as a link" ""
if [ "$(cat "$work/outside")" = kept ]; then echo "ok   what the link pointed to stays"; else
  echo "FAIL what the link pointed to went"; failures=$((failures + 1)); fi

reset
entry 0000000000000001.wav 400 48
entry 0000000000000002.wav 400 72
entry 0000000000000003/ 400 96
entry 0000000000000004.wav 400 120
entry 0000000000000005.wav 400 0
"$root/scripts/trim-fixture-cache.sh" "$cache" 1
expect "by size: the newest up to a mebibyte stay, the oldest go" "0000000000000001.wav 0000000000000005.wav "

reset
entry 0000000000000001.wav 700 0
entry 0000000000000002.wav 700 0
entry 0000000000000003.wav 700 36
"$root/scripts/trim-fixture-cache.sh" "$cache" 1
expect "nothing made within a day goes, even over the limit" "0000000000000001.wav 0000000000000002.wav "

reset
rmdir "$cache"
"$root/scripts/trim-fixture-cache.sh" "$cache" && [ ! -e "$cache" ] && echo "ok   no cache: nothing to do" ||
  { echo "FAIL no cache"; failures=$((failures + 1)); }

[ "$failures" = 0 ]
