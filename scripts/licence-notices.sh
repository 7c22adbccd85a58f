#!/usr/bin/env bash
# Every source file of the checkout (C++, C, the build's CMake files, shell and Python scripts)
# opens with the line naming its licence, "SPDX-License-Identifier: GPL-3.0-or-later", in the
# file's comment form; a script's first line stays its interpreter line, with the notice below.
#   licence-notices.sh SOURCE_ROOT          fails naming each source file without its notice
#   licence-notices.sh --add SOURCE_ROOT    adds the notice where it is missing
set -euo pipefail
add=0
if [ "${1:-}" = --add ]; then add=1; shift; fi
root="$1"
notice="SPDX-License-Identifier: GPL-3.0-or-later"
cd "$root"
if git rev-parse --git-dir >/dev/null 2>&1; then
  files="$(git ls-files -co --exclude-standard)"
else
  files="$(find . -path './build*' -prune -o -type f -print | sed 's#^\./##')"
fi
# Outside input kept as it is (fuzz corpora, fixtures) holds no source file of ours.
sources="$(grep -E '(\.(cpp|h|c|sh|py|cmake)|\.cpp\.in|(^|/)CMakeLists\.txt)$' <<<"$files" |
  grep -vE '^(fuzz/corpus|tests/fixtures)/' || true)"
# Files deleted from the work tree but still in the index are no source any more.
sources="$(while read -r file; do [ -f "$file" ] && echo "$file"; done <<<"$sources")"
[ -n "$sources" ] || { echo "found no source file in $root" >&2; exit 1; }
count="$(wc -l <<<"$sources")"
# The files whose first three lines hold no notice, read in one pass.
unmarked="$(xargs -d '\n' awk -v notice="$notice" '
    FNR == 1 { file = FILENAME; marked[file] = 0 }
    FNR <= 3 && index($0, notice) { marked[file] = 1 }
    END { for (file in marked) if (!marked[file]) print file }' <<<"$sources" | sort)"
missing=0
[ -n "$unmarked" ] && missing="$(wc -l <<<"$unmarked")"
if [ "$add" = 0 ]; then
  while read -r file; do
    [ -n "$file" ] && echo "$file has no \"$notice\" line at its head" >&2
  done <<<"$unmarked"
else
  while read -r file; do
    [ -n "$file" ] || continue
    case "$file" in
      *.cpp | *.h | *.c | *.cpp.in) line="// $notice" ;;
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
echo "every source file ($count) names its licence"
