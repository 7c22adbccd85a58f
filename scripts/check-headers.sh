#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a header of the project includes one of the heavy outside headers listed in
# cmake/heavy-headers.txt (those listed "under FOLDER/" only outside that folder), or when a
# header allowed there as a private helper is included by anything but a .cpp file.
# Usage: check-headers.sh [SOURCE_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
list="$root/cmake/heavy-headers.txt"
cd "$root"

patterns=()
allowed=()
# "folder/ pattern" pairs: headers below the folder may include what the pattern matches.
folder_patterns=()
while IFS= read -r line; do
  case "$line" in
    ''|'#'*) ;;
    'allow '*) allowed+=("${line#allow }") ;;
    'under '*) rest="${line#under }"; folder_patterns+=("$rest"); patterns+=("${rest#* }") ;;
    *) patterns+=("$line") ;;
  esac
done <"$list"

# True when the header's folder may include this name.
allowed_below() {
  local header="$1" name="$2" pair folder pattern
  for pair in "${folder_patterns[@]}"; do
    folder="${pair%% *}"
    pattern="${pair#* }"
    case "$header" in
      "$folder"*) grep -qP -- "^(?:$pattern)" <<<"$name" && return 0 ;;
    esac
  done
  return 1
}

# Every project header, wherever it lives; build trees and outside code are not ours.
mapfile -t headers < <(find . \( -path ./build\* -o -path ./.git -o -path ./.cache \) -prune -o \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.hxx' \) -type f -print | sed 's|^\./||' | sort)

failures=0
combined=$(IFS='|'; echo "${patterns[*]}")
# One pass over every header: "file:included name" lines, then one match against all patterns.
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  header=${hit%%:*}
  is_allowed=0
  for a in "${allowed[@]}"; do [ "$a" = "$header" ] && is_allowed=1; done
  ((is_allowed)) && continue
  allowed_below "$header" "${hit#*:}" && continue
  echo "$header includes the heavy header <${hit#*:}>: include it from the .cpp file instead"
  failures=$((failures + 1))
done < <(printf '%s\n' "${headers[@]}" | xargs -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
  sed -nE 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1:\2/p' |
  grep -P -- "^[^:]+:(?:$combined)" || true)

# A private helper may carry heavy headers only while no other header includes it.
for a in "${allowed[@]}"; do
  name=$(basename "$a")
  while IFS= read -r user; do
    [ -n "$user" ] || continue
    echo "$user includes $a, which carries heavy headers: only .cpp files may include it"
    failures=$((failures + 1))
  done < <(printf '%s\n' "${headers[@]}" | xargs -r grep -lE "#[[:space:]]*include[[:space:]]*[<\"]([^>\"]*/)?$name[>\"]" 2>/dev/null | grep -vx "$a" || true)
done

if ((failures)); then
  echo "check-headers: $failures heavy include(s) in headers (list: cmake/heavy-headers.txt)"
  exit 1
fi
echo "check-headers: ${#headers[@]} headers, none includes a heavy header"
