#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# codespell over the program's sources, scripts, resources and documents finds nothing. The
# words it mistakes for misspellings are listed in scripts/codespell-names.txt: file-format
# tags (#EXTREM, trun, ©nam), a transport code (grup), a piece's title, a member and a
# variable's names, "to and fro". A listed word is passed over everywhere, so a text the user
# or the log reads is held apart: none of them says "synching".
# Usage: check-spelling.sh SOURCE_DIR
set -euo pipefail
cd "$1"
failed=0
found="$(codespell --quiet-level 3 --ignore-words scripts/codespell-names.txt \
  app analysis artwork audio bench cmake controller foundation fuzz library platform presenters remote \
  renderers streaming ui resources scripts README.md docs 2>&1)" || true
[ -z "$found" ] || { echo "codespell finds:"$'\n'"$found" >&2; failed=1; }
# The localisation keys keep their given names; every quoted text around them is read.
quoted="$(grep -rnE '[Ss]ynching' --include='*.cpp' --include='*.h' --include='*.json' \
  app controller library presenters remote renderers streaming ui resources |
  sed -E 's/(BgMonSyncSynchingPrefix|SettingsLibFolderSynchingButton|SettingsLibFolderSynching)//g' |
  grep -E '"[^"]*[Ss]ynching[^"]*"' || true)"
[ -z "$quoted" ] || { echo "a text the user or the log reads says \"synching\":"$'\n'"$quoted" >&2; failed=1; }
[ "$failed" = 1 ] || echo "no misspelling found"
exit "$failed"
