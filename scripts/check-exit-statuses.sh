#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every status the program can end with is named in foundation/system/ExitStatus.h, the code
# ends the program only through those names, and the manual page's EXIT STATUS gives exactly
# those statuses, each with its causes.
# Usage: check-exit-statuses.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source="$1"
manual="$2/app/corvelane-forge.1"
failed=0
fail() { echo "$*" >&2; failed=1; }

statuses="$(sed -nE 's/^constexpr int kExit[A-Za-z]+ = ([0-9]+);.*/\1/p' "$source/foundation/system/ExitStatus.h" | sort -n)"
[ -n "$statuses" ] || fail "foundation/system/ExitStatus.h names no status"

# A status written as a bare number where the program ends escapes the list.
cd "$source"
bare="$(grep -rnE '(quit|_Exit)\( *[0-9]+ *\)|g_exitStatus *= *[0-9]|constexpr int k[A-Za-z]*(Exit|Quit)[A-Za-z]* *= *[0-9]' \
  --include='*.cpp' --include='*.h' app controller presenters ui remote | grep -v '^app/tools/' || true)"
bare+="$(grep -nE 'return -?[0-9]+;' app/main.cpp app/Application.cpp app/Relaunch.cpp || true)"
[ -z "$bare" ] || fail "a status given as a bare number, not by its name in foundation/system/ExitStatus.h:"$'\n'"$bare"

[ -s "$manual" ] || { echo "no manual page at $manual" >&2; exit 1; }
page="$(groff -man -Tascii -P-cbou "$manual" 2>/dev/null)"
section="$(awk '/^EXIT STATUS$/ { in_section = 1; next } /^[A-Z][A-Z ]+$/ { in_section = 0 } in_section' <<<"$page")"
[ -n "$section" ] || fail "the manual page has no EXIT STATUS"
# Each entry: the status alone at the tag's place, its causes after it.
listed="$(sed -nE 's/^       ([0-9]+)  +[^ ].*/\1/p' <<<"$section" | sort -n)"
for status in $statuses; do
  grep -qx "$status" <<<"$listed" || fail "the manual's EXIT STATUS does not give status $status"
done
for status in $listed; do
  grep -qx "$status" <<<"$statuses" || fail "the manual's EXIT STATUS gives $status, which the program never ends with"
done
if [ "$failed" = 0 ]; then echo "exit statuses: $(tr '\n' ' ' <<<"$statuses")each in the manual"; fi
exit "$failed"
