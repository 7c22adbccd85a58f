#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the checkout (C++, C, protobuf, the build's CMake files, shell and Python
# scripts) opens with the line naming its licence, "SPDX-License-Identifier: <licence>", in the
# file's comment form; a script's first line stays its interpreter line, with the notice below.
# The licence is the one the machine-readable COPYRIGHT file gives the file: the licence of a
# "Files:" stanza that names it, else that of "Files: *" (GPL-3.0-or-later).
# A file holding a font's data (one the font generators write, or whose head says it is derived
# from a font under the Open Font License) stays under the font's licence: COPYRIGHT must give it
# OFL-1.1.
#   licence-notices.sh SOURCE_ROOT          fails naming each source file without its notice
#   licence-notices.sh --add SOURCE_ROOT    adds the notice where it is missing
set -euo pipefail
add=0
if [ "${1:-}" = --add ]; then add=1; shift; fi
root="$1"
font_licence="OFL-1.1"
cd "$root"
[ -f COPYRIGHT ] || { echo "no COPYRIGHT file in $root" >&2; exit 1; }
if git rev-parse --git-dir >/dev/null 2>&1; then
  files="$(git ls-files -co --exclude-standard)"
else
  files="$(find . -path './build*' -prune -o -type f -print | sed 's#^\./##')"
fi
# Outside input kept as it is (fuzz corpora, fixtures) holds no source file of ours.
sources="$(grep -E '(\.(cpp|h|c|proto|sh|py|cmake)|\.cpp\.in|(^|/)CMakeLists\.txt)$' <<<"$files" |
  grep -vE '^(fuzz/corpus|tests/fixtures)/' || true)"
# Files deleted from the work tree but still in the index are no source any more.
sources="$(while read -r file; do [ -f "$file" ] && echo "$file"; done <<<"$sources")"
[ -n "$sources" ] || { echo "found no source file in $root" >&2; exit 1; }
count="$(wc -l <<<"$sources")"

# COPYRIGHT's stanzas: one "PATTERN<TAB>LICENCE" line for each pattern of a Files: field, the
# catch-all "*" last (the first pattern that matches a file gives its licence).
stanzas="$(awk '
    /^Files:/ { sub(/^Files: */, ""); files = $0; next }
    /^[^ ]/ && !/^License:/ && !/^Copyright:/ && !/^Comment:/ { files = "" }
    /^$/ { files = "" }
    /^License:/ && files != "" { sub(/^License: */, ""); n = split(files, list, " ")
                                 for (i = 1; i <= n; i++) print list[i] "\t" $0; files = "" }' COPYRIGHT |
  sort -t$'\t' -k1,1 -s | awk -F'\t' '$1 == "*" { last = $0; next } { print } END { if (last != "") print last }')"
grep -q $'^\*\t' <<<"$stanzas" || { echo "COPYRIGHT has no \"Files: *\" stanza with a License: line" >&2; exit 1; }
patterns=()
licences=()
while IFS=$'\t' read -r pattern licence; do
  patterns+=("$pattern")
  licences+=("$licence")
done <<<"$stanzas"
# Sets `licence` to the licence COPYRIGHT gives FILE (no command substitution: it runs for every
# source file).
licence_for() {
  local i
  for i in "${!patterns[@]}"; do
    # shellcheck disable=SC2053
    if [[ "$1" == ${patterns[$i]} ]]; then licence="${licences[$i]}"; return; fi
  done
}
licence_of() {
  licence_for "$1"
  echo "$licence"
}

# The files that hold a font's data.
font_files="$(
  # What the font generators write (their out= line).
  grep -ho 'out="\$root/[^"]*"' scripts/generate-lettering.sh 2>/dev/null | sed 's/^out="\$root\///; s/"$//'
  # What says at its head (its first three lines) that it is derived from a font under the Open
  # Font License.
  xargs -d '\n' awk 'function check() { h = head; gsub(/\/\/|#/, " ", h); gsub(/[ \t]+/, " ", h)
                                        if (h ~ /Open Font License/) print file; head = "" }
                     FNR == 1 { if (NR > 1) check(); file = FILENAME }
                     FNR <= 3 { head = head " " $0 }
                     END { check() }' <<<"$sources"
)"
font_files="$(sort -u <<<"$font_files" | sed '/^$/d')"
failed=0
while read -r file; do
  [ -n "$file" ] || continue
  [ -f "$file" ] || { echo "$file, which a font generator writes, is missing" >&2; failed=1; continue; }
  licence="$(licence_of "$file")"
  [ "$licence" = "$font_licence" ] ||
    { echo "$file holds font data, but COPYRIGHT gives it $licence, not the font's licence $font_licence" >&2; failed=1; }
done <<<"$font_files"

# The files whose first three lines hold no notice of their licence, read in one pass.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
while read -r file; do
  licence_for "$file"
  printf '%s\t%s\n' "$file" "$licence"
done <<<"$sources" >"$work/expected"
unmarked="$(cut -f1 "$work/expected" | xargs -d '\n' awk -F'\t' -v expected="$work/expected" '
    BEGIN { while ((getline line < expected) > 0) { split(line, part, "\t"); want[part[1]] = "SPDX-License-Identifier: " part[2] } }
    FNR == 1 { file = FILENAME; marked[file] = 0 }
    FNR <= 3 && (at = index($0, want[file])) && substr($0, at + length(want[file])) !~ /^[A-Za-z0-9.+-]/ { marked[file] = 1 }
    END { for (file in marked) if (!marked[file]) print file }' | sort)"
missing=0
[ -n "$unmarked" ] && missing="$(wc -l <<<"$unmarked")"
if [ "$add" = 0 ]; then
  while read -r file; do
    [ -n "$file" ] && echo "$file has no \"SPDX-License-Identifier: $(licence_of "$file")\" line at its head" >&2
  done <<<"$unmarked"
else
  while read -r file; do
    [ -n "$file" ] || continue
    notice="SPDX-License-Identifier: $(licence_of "$file")"
    case "$file" in
      *.cpp | *.h | *.c | *.proto | *.cpp.in) line="// $notice" ;;
      *) line="# $notice" ;;
    esac
    if head -n 1 "$file" | grep -q '^#!'; then
      { head -n 1 "$file"; echo "$line"; tail -n +2 "$file"; } >"$file.notice"
    else
      { echo "$line"; cat "$file"; } >"$file.notice"
    fi
    chmod --reference="$file" "$file.notice"
    mv "$file.notice" "$file"
  done <<<"$unmarked"
  missing=0
fi
if [ "$missing" -gt 0 ]; then
  echo "$missing of $count source files have no licence notice: scripts/licence-notices.sh --add $root adds it" >&2
  exit 1
fi
[ "$failed" = 0 ] || exit 1
echo "every source file ($count) names its licence, the $(wc -l <<<"$font_files") holding font data $font_licence"
