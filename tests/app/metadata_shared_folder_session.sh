#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session, while another copy of the program watches the same
# music folder from its own home: the three tracks selected in the table take one genre after
# another from the track panel, each save over all three files. After each save the files'
# genres are read with metaflac; after the quit sqlite3 reads the library.
# Usage: metadata_shared_folder_session.sh PROGRAM LOG MUSIC LIBRARY
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

start_program "Table shown: 3 rows"
open_metadata_panel
select_all_track_rows
echo "three selected"
# Each save is over once the panel says so: the files hold what it left.
for genre in Ambient Jazz Folk Blues Soul Swing Dub Funk; do
  type_in_track_panel_and_save generalGenre "$genre"
  echo "genres $(file_tags GENRE)"
done
echo "unsaved $(logged_count "could not be saved")"
quit_program
echo "library $(sqlite3 "$library" "SELECT group_concat(title || ' ' || genre, '|') FROM (SELECT * FROM tracks ORDER BY track_id)")"
trap - EXIT
