#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs under tests/support/x-server-run.sh: writes the keymap its X server holds to FOLDER/session.xkb,
# and that of a server of its own started on the system's keyboard files alone (no -xkbdir, its
# display number chosen by the server itself) to FOLDER/system.xkb.
# Usage: kept_keymap_session.sh FOLDER
set -eu
folder="$1"
xkbcomp -xkb "$DISPLAY" "$folder/session.xkb" 2>/dev/null
mkfifo "$folder/number"
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$folder/number" >/dev/null 2>&1 &
server=$!
# The server writes its number once it takes connections.
read -r number <"$folder/number"
xkbcomp -xkb ":$number" "$folder/system.xkb" 2>/dev/null || status=$?
kill "$server"
wait "$server" || true
exit "${status:-0}"
