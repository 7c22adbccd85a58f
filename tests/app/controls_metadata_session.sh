#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of FLAC tracks whose start
# view is the library's tracks; the header's metadata button opens the panel, a click selects
# the second track, and the panel's classes line (which class draws each of its buttons and
# choices) is printed as "classes LINE"; the screen is kept as SHOT; the program is asked to quit.
# Usage: controls_metadata_session.sh PROGRAM LOG SHOT
set -euo pipefail
program=$1 log=$2 shot=$3

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

start_program "Table shown: 3 rows"
open_metadata_panel
# The second row, clicked in the middle of the table: the floating panel may cover its left part.
read -r x y w < <(grep -o 'Table geometry: [0-9-]* [0-9-]* [0-9]*' "$log" | tail -n1 | awk '{print $3, $4, $5}')
xdotool mousemove --sync $((x + w / 2)) $((y + 35 + 41 + 20)) click 1
wait_for "Metadata panel classes:"
echo "classes $(grep -o 'Metadata panel classes:.*' "$log" | tail -n1)"
window_shot root "$shot"
quit_program
