#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of three FLAC tracks of
# one album whose files give a year alone (DATE=2022), on the albums page. The album panel's
# release date field, read as an assistive technology reads it, shows that year, not its first
# day; a whole date typed there and saved reaches every file and shows as typed, and a year
# typed after it reaches the files as a year and shows as one. After the quit sqlite3 reads
# the album's year-only mark.
# Usage: metadata_album_date_session.sh PROGRAM LOG MUSIC LIBRARY
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

panel="Metadata album panel controls:"

# The release date field's text once it reads EXPECTED (or what it read last).
field_reads() {
  /usr/bin/python3 "$(dirname "$0")/accessible_field.py" Released "$1" | cut -d'|' -f1
}

# TEXT typed over the release date field and saved with Save, which shows once the album holds
# a change (the panel then logs its places again).
save_release_date() {
  local places
  places=$(logged_count "$panel")
  type_over_album_field albumReleaseDate "$1"
  wait_for_nth "$panel" $((places + 1))
  save_album_panel
}

start_program "Grid tiles: tile0 "
open_metadata_panel
click_first_tile
echo "album panel shown"
echo "year read $(field_reads 2022)"

save_release_date "2021-03-04"
echo "date files $(settled "2021-03-04|2021-03-04|2021-03-04" file_tags DATE)"
echo "date read $(field_reads 2021-03-04)"

save_release_date "2020"
echo "year files $(settled "2020|2020|2020" file_tags DATE)"
echo "year again read $(field_reads 2020)"

quit_program
echo "library $(sqlite3 "$library" "SELECT group_concat(strftime('%Y-%m-%d', release_date) || ' ' || is_reldate_year_only, '|') FROM albums")"
trap - EXIT
