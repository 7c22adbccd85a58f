#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes out of the fixture cache this user's build folders share (tests/support/FixtureCache.h)
# what is old: what was made more than DAYS days ago (default 30), then the oldest until the
# rest holds at most MEGABYTES (default 2048). Only the cache's own entries go, by the names it
# gives them (never anything else a folder named as the cache holds, and a link only as a
# link), and nothing made within the last day, which a test run beside this one may be reading.
# The cache keys its files by their recipes and the installed packages, so an upgrade leaves
# the older set unused until it is old enough to go.
# Usage: scripts/trim-fixture-cache.sh FOLDER [MEGABYTES] [DAYS]
set -euo pipefail
folder="${1:?the cache folder}"
limit=$((${2:-2048} * 1024 * 1024))
days="${3:-30}"
[ -d "$folder" ] || exit 0
now="$(date +%s)"
# A made file or folder (its key and extension), a peer's kept answer, a file still being made
# or its maker's lock.
own='^([0-9a-f]{16}[A-Za-z0-9.]*|answer-[0-9a-f]{16}-[0-9a-f]{16}-[0-9]+|\.making-[0-9]+-[0-9]+[A-Za-z0-9.]*|\.lock-[0-9a-f]{16}[A-Za-z0-9.]*)$'
kept=0
# Newest first: what is left once the limit is reached is the oldest.
while IFS=$'\t' read -r made kind size name; do
  [[ "$name" =~ $own ]] || continue
  made="${made%.*}"
  if [ "$kind" = d ]; then
    size="$(du -sb -- "$folder/$name" 2>/dev/null | cut -f1)"
    size="${size:-0}"
  fi
  age=$((now - made))
  if [ "$age" -gt 86400 ] && { [ "$age" -gt $((days * 86400)) ] || [ $((kept + size)) -gt "$limit" ]; }; then
    rm -rf -- "${folder:?}/$name"
  else
    kept=$((kept + size))
  fi
done < <(find "$folder" -mindepth 1 -maxdepth 1 -printf '%T@\t%y\t%s\t%f\n' | sort -t$'\t' -k1,1 -rn)
