#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of COUNT
# FLAC tracks, on the albums page, started once for each PLACE with that step of the start held
# (CORVELANE_HOLD_START_CHECK for "check", else CORVELANE_HOLD_START_SYNC as "PLACE:PIPE").
# Before each start every file of the album is put back in its place as a start settling a save
# cut short leaves it (the same bytes, a new file), so the start's folder pass reads them all
# again and writes their rows. Once the start waits at PLACE, a click on the album's tile opens
# its page and turns the panel to it, and a new title goes into the panel's title field: with
# ORDER "edit", Return hands it over while the step is held and Save is clicked once the start's
# pass has ended; with ORDER "save", both happen while the step is held, and the step is let go
# after; with ORDER "undo", the save ends and Ctrl+Z takes it back while the step is held too
# (held at the check, which every write waits for, the step is let go once Save is clicked).
# Whatever the order, the save ends, every file (metaflac) holds the new title, Ctrl+Z in the
# main window takes it back from every file, and after the quit sqlite3 reads the title before
# the save as the library's one album.
# Usage: metadata_album_start_work_session.sh PROGRAM LOG MUSIC LIBRARY COUNT ORDER PLACE...
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 count=$5 order=$6
shift 6

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

album_files() {
  seq -f "$music/%g.flac" 1 "$count"
}

# Each title the files hold, once.
file_titles() {
  album_files | xargs -d '\n' metaflac --show-tag=ALBUM | sed 's/^.*\.flac:ALBUM=//' | sort -u | paste -sd'|'
}

library_titles() {
  sqlite3 -cmd ".timeout 30000" "$library" "SELECT group_concat(title, '|') FROM (SELECT title FROM albums ORDER BY title)"
}

# Each file replaced by a copy of itself, as a start that put a save's kept originals back
# leaves the folder: the folder pass takes each for a changed file.
put_files_back() {
  local file
  while read -r file; do
    cp "$file" "$music/.put-back"
    mv "$music/.put-back" "$file"
  done < <(album_files)
}

hold=$(mktemp -u "$(dirname "$library")/hold.XXXXXX")
mkfifo "$hold"
# One helper serves every start: at "hold" it opens the pipe for writing, which returns once the
# program opened it at the held step, and says so; at the next line it closes it, letting the
# step go, and says that.
coproc holder {
  exec /usr/bin/python3 -c '
import sys
for line in sys.stdin:
    pipe = open(sys.argv[1], "wb")
    print("held", flush=True)
    sys.stdin.readline()
    pipe.close()
    print("let go", flush=True)
' "$hold"
}
exec {to_holder}>&"${holder[1]}" {from_holder}<&"${holder[0]}"
holder_says() {
  local said=""
  read -r -t 60 said <&"$from_holder" || true
  [ "$said" = "$1" ] || { echo "the start's $place never $1 within 60 s"; log_tail; exit 1; }
}
let_go() {
  echo >&"$to_holder"
  holder_says "let go"
}

before=$(file_titles)
whole=0
cases=0
for place in "$@"; do
  cases=$((cases + 1))
  title="Beside the $place $cases"
  put_files_back
  if [ "$place" = check ]; then
    export CORVELANE_HOLD_START_CHECK=$hold
    unset CORVELANE_HOLD_START_SYNC
  else
    export CORVELANE_HOLD_START_SYNC=$place:$hold
    unset CORVELANE_HOLD_START_CHECK
  fi
  echo hold >&"$to_holder"
  start_program "Grid tiles: tile0 "
  if [ "$cases" = 1 ]; then open_metadata_panel; else wait_for "Side panel metadata at 1:"; fi
  holder_says held
  click_first_tile
  if [ "$order" = edit ]; then
    places=$(logged_count "Metadata album panel controls:")
    type_over_album_field albumTitle "$title"
    wait_for "Album panel title handed over: $title"
    wait_for_nth "Metadata album panel controls:" $((places + 1))
    let_go
    # The pass's rows reach the lists, the album's page and its panel before it says it ended.
    wait_for "Local Library Sync: sync complete for folder"
    saves=$(logged_count "Album panel save finished")
    click_panel_control "Metadata album panel controls:" metadataSaveButton
    wait_for_nth "Album panel save finished" $((saves + 1))
  elif [ "$order" = save ] || [ "$place" = check ]; then
    saves=$(logged_count "Album panel save finished")
    save_album_title "$title"
    let_go
    wait_for_nth "Album panel save finished" $((saves + 1))
  else
    saves=$(logged_count "Album panel save finished")
    save_album_title "$title"
    wait_for_nth "Album panel save finished" $((saves + 1))
  fi
  saved=$(file_titles)
  xdotool windowfocus --sync "$window"
  undone=$(logged_count "Undo menu: ")
  xdotool key ctrl+z
  wait_for_nth "Undo menu: " $((undone + 1))
  if [ "$order" = undo ] && [ "$place" != check ]; then let_go; fi
  back=$(settled "$before" file_titles)
  quit_program >/dev/null
  rows=$(library_titles)
  echo "$place: saved $saved, undone $back, library $rows"
  if [ "$saved" = "$title" ] && [ "$back" = "$before" ] && [ "$rows" = "$before" ]; then whole=$((whole + 1)); fi
done
echo "saves and undos whole $whole of $cases"
trap - EXIT
