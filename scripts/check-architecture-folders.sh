#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every top folder of the checkout has its row in docs/architecture.md's folder table, so the
# table a newcomer reads first never leaves a folder unexplained.
# Usage: check-architecture-folders.sh SOURCE_ROOT
set -euo pipefail
root="$1"
table="$root/docs/architecture.md"
[ -f "$table" ] || { echo "no $table" >&2; exit 1; }
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  folders="$(git -C "$root" ls-files | sed -n 's#^\([^/]*\)/.*#\1#p' | sort -u)"
else
  folders="$(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort)"
fi
[ -n "$folders" ] || { echo "found no folder in $root" >&2; exit 1; }
missing=0
for folder in $folders; do
  case "$folder" in .*) continue ;; esac
  grep -qF "| \`$folder/\` |" "$table" || { echo "docs/architecture.md has no row for $folder/" >&2; missing=1; }
done
[ "$missing" = 0 ] && echo "every top folder ($(wc -w <<<"$folders")) has its row in docs/architecture.md"
exit "$missing"
