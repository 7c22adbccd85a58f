#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by x-server-run.sh as its command's first word, under a server started on the system's
# keyboard files: keeps the keymap that server holds in FOLDER for the servers after it, then
# runs the command. Nothing it meets on the way stops the command: a keymap not kept is made
# again by the next server on the system's files.
# Usage: x-keymap-keep.sh FOLDER COMMAND...
keymap="$1"
shift
made="$keymap.$$"
rm -rf "$made"
# The server's own keymap, dumped as one source, is split into one file of each kind named
# "kept"; rules that map any model to those give it back whatever a server is asked for.
if mkdir -p "$made/rules" "$made/keycodes" "$made/types" "$made/compat" "$made/symbols" "$made/geometry" 2>/dev/null &&
  xkbcomp -xkb "$DISPLAY" "$made/dump" >/dev/null 2>&1 &&
  awk -v d="$made" 'BEGIN { n["xkb_keycodes"] = "keycodes"; n["xkb_types"] = "types"; n["xkb_compatibility"] = "compat";
                            n["xkb_symbols"] = "symbols"; n["xkb_geometry"] = "geometry" }
                    $1 in n { f = d "/" n[$1] "/kept"; sub(/"[^"]*"/, "\"kept\"") }
                    f { print > f } /^};/ { f = "" }' "$made/dump" &&
  [ -s "$made/keycodes/kept" ] && [ -s "$made/types/kept" ] && [ -s "$made/compat/kept" ] &&
  [ -s "$made/symbols/kept" ] && [ -s "$made/geometry/kept" ]; then
  for kind in keycodes types compat symbols geometry; do
    printf '! model = %s\n  * = kept\n\n' "$kind"
  done >"$made/rules/evdev"
  # The rules' other name last: a folder without it is no keymap yet.
  cp "$made/rules/evdev" "$made/rules/kept"
  rm -f "$made/dump"
  # Sessions started together keep it together: the first one's stays (a folder is never
  # renamed onto another), and only one older than the system's files is put aside for it.
  fresh=yes
  for kind in rules keycodes types compat symbols geometry; do
    [ -f "$keymap/$kind/kept" ] && [ ! "/usr/share/X11/xkb/$kind" -nt "$keymap/$kind/kept" ] || fresh=""
  done
  if [ -z "$fresh" ] && [ -d "$keymap" ]; then mv -T "$keymap" "$keymap.old.$$" 2>/dev/null || true; fi
  mv -T "$made" "$keymap" 2>/dev/null || true
fi
rm -rf "$made" "$keymap.old.$$"
exec "$@"
