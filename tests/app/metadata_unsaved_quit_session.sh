#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks
# whose start view is the library's tracks. The header's metadata button opens the panel, a
# click turns it to the second track, and a new title is typed into its field but not saved.
# Then SIGTERM, as a logout or a service stop sends it: nobody is there to answer a question,
# so the program must end at once, leaving the file and the library as they were.
# Usage: metadata_unsaved_quit_session.sh PROGRAM LOG MUSIC LIBRARY
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

start_program "Table shown: 3 rows"
open_metadata_panel
click_track_row 1
places=$(logged_count "Metadata panel controls:")
click_panel_control "Metadata panel controls:" generalTitle
wait_for_keys generalTitle
xdotool key ctrl+a
xdotool type --delay 30 "Never Saved"
# Save shows with the first key: the panel then holds an unsaved edit.
wait_for_nth "Metadata panel controls:" $((places + 1))
echo "edit typed"
quit_program 2
echo "titles $(file_tags TITLE)"
echo "library $(sqlite3 "$library" "SELECT group_concat(title, '|') FROM (SELECT * FROM tracks ORDER BY track_id)")"
trap - EXIT
