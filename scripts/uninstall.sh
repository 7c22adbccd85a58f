#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the copy the README's install line made: exactly the files listed in
# build/installed-files.txt, then each folder that held them once it is left empty, deepest
# first. A folder that holds anything else stays, and so do the prefix's own folders (bin, lib,
# share, share/man...), which Debian makes whatever is installed. An applications folder keeps
# the desktop's MIME cache up to date: the cache is written again without the program's entry,
# or removed with the folder once no desktop entry is left in it.
# Usage: uninstall.sh [LIST]   (as root; UNINSTALL_ROOT=DIR takes every path below DIR)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
list="${1:-$root/build/installed-files.txt}"
[ -s "$list" ] || { echo "no list of installed files at $list (the README's install line writes it)" >&2; exit 1; }
base="${UNINSTALL_ROOT:-}"
mapfile -t files < <(sed '/^$/d' "$list")
program="$(printf '%s\n' "${files[@]}" | grep -m1 '/bin/corvelane-forge$' || true)"
[ -n "$program" ] || { echo "$list names no bin/corvelane-forge: not a list of this program's install" >&2; exit 1; }
# The manifest's paths are absolute: a folder is the path up to its last '/', or '/', as dirname
# gives it (no dirname, rm or other program started per file: a few hundred of them were most of
# the time).
prefix="${program%/*}"
prefix="${prefix%/*}"
prefix="$base${prefix:-/}"
printf '%s\0' "${files[@]/#/"$base"}" | xargs -0 rm -f --

# The folders that held the files, below the prefix, deepest first.
mapfile -t folders < <(for file in "${files[@]}"; do
  folder="$base$file"
  folder="${folder%/*}"
  folder="${folder:-/}"
  while [ "${folder#"$prefix"/}" != "$folder" ]; do
    echo "$folder"
    folder="${folder%/*}"
    folder="${folder:-/}"
  done
done | sort -u | awk -F/ '{ print NF "\t" $0 }' | sort -rn | cut -f2-)
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  case "${folder#"$prefix"/}" in
    bin | etc | games | include | lib | man | sbin | share | src | share/man) continue ;;
  esac
  if [ -e "$folder/mimeinfo.cache" ]; then
    if compgen -G "$folder/*.desktop" >/dev/null; then
      if command -v update-desktop-database >/dev/null; then update-desktop-database "$folder"; fi
    else
      rm -f -- "$folder/mimeinfo.cache"
    fi
  fi
  rmdir --ignore-fail-on-non-empty -- "$folder"
done
echo "removed the ${#files[@]} installed files and the folders they leave empty below $prefix"
