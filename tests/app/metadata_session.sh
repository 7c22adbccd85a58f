# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Shared by the sessions that drive the metadata panel under an X server; sourced after
# window_session.sh, with `program` and `log` set. Keeps the program's id in `pid` and the main
# window's in `window`.

pid=""
trap '[ -z "$pid" ] || { kill -KILL "$pid" 2>/dev/null && wait "$pid"; } || true' EXIT

# Starts the program, waits for the log line READY (the start page's content) and answers the
# debug-logs popup. The program runs in a session of its own: one a session stops (SIGSTOP) stays
# stopped, where in the test's process group the kernel would wake it (SIGHUP, then SIGCONT)
# whenever that group became orphaned, as processes ending beside the whole suite can make it.
start_program() {
  : >"$log"
  setsid ${PROGRAM_WRAPPER:-} "$program" >"$log" 2>&1 &
  pid=$!
  wait_for "Main window shown"
  wait_for "$1"
  window=$(find_main_window)
  answer_debug_logs_popup "$window"
}

# A quit signal ends the program with 0: nothing is left unsaved. A program still running
# SECONDS (a minute without) after the signal is reported with its log's tail (and killed on
# the way out). Usage: quit_program [SECONDS]
quit_program() {
  local status=0 limit ended="" seconds=${1:-60}
  kill "$pid"
  sleep "$seconds" &
  limit=$!
  wait -n -p ended "$pid" "$limit" || status=$?
  if [ "$ended" != "$pid" ]; then
    echo "the program did not end within $seconds s of the quit signal"
    log_tail
    exit 1
  fi
  kill "$limit" 2>/dev/null || true
  wait "$limit" 2>/dev/null || true
  pid=""
  echo "exit $status"
}

# What COMMAND prints once it prints EXPECTED, or what it printed last after a bounded number of
# reads. A save or an undo reaches the files after the lines a session waits for: the panel logs
# its places again on its own while it settles, and such a line was seen standing for the one
# awaited under load, the files then read before they were written.
# Usage: settled EXPECTED COMMAND...
settled() {
  local expected=$1 value=""
  shift
  for _ in $(seq 1 300); do
    value=$("$@" 2>/dev/null || true)
    [ "$value" = "$expected" ] && break
    sleep 0.1
  done
  printf '%s\n' "$value"
}

# How many log lines hold TEXT so far.
logged_count() {
  grep -c -F -- "$1" "$log" || true
}

# The header's metadata button opens the panel in a window of its own.
open_metadata_panel() {
  local mx my
  read -r mx my < <(control_centre "Main window header:" headerMetadataButton)
  xdotool mousemove --window "$window" "$mx" "$my" click 1
  wait_for "Side panel metadata at 1:"
}

# The screen point FRACTION % across control NAME (its centre without FRACTION) on the last
# log line TITLE wrote: the line gives the panel window's place on the screen, then the
# control's place in that window. Usage: read -r x y < <(panel_point TITLE NAME [FRACTION])
panel_point() {
  log_places panel "$@"
}

# A click on control NAME of the panel whose places line starts with TITLE.
click_panel_control() {
  local x y
  read -r x y < <(panel_point "$@")
  xdotool mousemove --sync "$x" "$y" click 1
}

# Waits until text field NAME has the keys: the last of its focus lines says it takes them,
# whether it took them before this call or takes them later. The count comes first, so a line
# written meanwhile is either seen by the look at the last one or counted as the next.
# Usage: wait_for_keys NAME
wait_for_keys() {
  local took="Text field $1 takes the keys" gave="Text field $1 gives up the keys" taken
  taken=$(logged_count "$took")
  # One awk: whether the last line holding either text holds the first.
  awk -v took="$took" -v gave="$gave" 'index($0, took) || index($0, gave) { last = index($0, took) > 0 }
    END { exit !last }' "$log" && return 0
  wait_for_nth "$took" $((taken + 1))
}

# A click on the albums grid's first tile turns the panel to its album. The panel floats over
# the content's left edge: the tile's cover is clicked near its right.
click_first_tile() {
  local tx ty
  read -r tx ty < <(grep -o "Grid tiles: tile0 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" "$log" | tail -n1 |
    awk '{ split($4, p, ","); split($5, s, "x"); print p[1] + s[1] - 20, p[2] + 40 }')
  xdotool mousemove --window "$window" "$tx" "$ty" click 1
  wait_for "Metadata album panel controls:"
}

# A click on row ROW (from 0) of the library's tracks turns the track panel to it. The panel is
# filled twice for a new selection, and the table logs the selection after both: a count of the
# panel's lines taken between the two would stand the second for the next change.
click_track_row() {
  local selected x y
  selected=$(logged_count "Table selection: $1")
  read -r x y < <(grep -o 'Table geometry: [0-9-]* [0-9-]*' "$log" | tail -n1 | awk '{print $3, $4}')
  xdotool mousemove --sync $((x + 120)) $((y + 35 + 41 * $1 + 20)) click 1
  wait_for_nth "Table selection: $1" $((selected + 1))
}

# A click on the first row of the library's tracks and Ctrl+A select every row; returns once the
# track panel shows them all.
select_all_track_rows() {
  local places
  click_track_row 0
  places=$(logged_count "Metadata panel controls:")
  xdotool key ctrl+a
  wait_for_nth "Metadata panel controls:" $((places + 1))
}

# TEXT typed over field FIELD of the track panel and saved with Save, which shows with the
# first key. The keys go once the field has them: sent right after the click under load, the
# select-all and the text reached the track table, which selected every row.
type_in_track_panel_and_save() {
  local places saves
  places=$(logged_count "Metadata panel controls:")
  saves=$(logged_count "Track panel save finished")
  click_panel_control "Metadata panel controls:" "$1"
  wait_for_keys "$1"
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
  wait_for_nth "Metadata panel controls:" $((places + 1))
  click_panel_control "Metadata panel controls:" metadataSaveButton
  wait_for_nth "Track panel save finished" $((saves + 1))
}

# TEXT typed over the album panel's field FIELD and handed over with Return. The keys are sent
# once the field has them: sent right after the click under load, the select-all and the first
# letters reached the main window, the text typed after the old one.
# Usage: type_over_album_field FIELD TEXT
type_over_album_field() {
  click_panel_control "Metadata album panel controls:" "$1"
  wait_for_keys "$1"
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
  xdotool key Return
}

# Save clicked on the album panel; returns once the save has finished.
save_album_panel() {
  local saves
  saves=$(logged_count "Album panel save finished")
  click_panel_control "Metadata album panel controls:" metadataSaveButton
  wait_for_nth "Album panel save finished" $((saves + 1))
}

# Tag NAME of the three files 1.flac to 3.flac of `music`, in that order, on one line.
file_tags() {
  for f in "$music"/1.flac "$music"/2.flac "$music"/3.flac; do
    metaflac --show-tag="$1" "$f" | sed "s/^$1=//"
  done | paste -sd'|'
}

# Types TITLE into the album panel's title field, hands it over with Return and clicks Save.
# Usage: save_album_title TITLE
save_album_title() {
  local panel="Metadata album panel controls:" handed="Album panel title handed over: " places handovers taken
  places=$(logged_count "$panel")
  handovers=$(logged_count "$handed")
  type_over_album_field albumTitle "$1"
  wait_for_nth "$handed" $((handovers + 1))
  taken=$(grep -F -- "$handed" "$log" | tail -n1 | sed "s/.*$handed//")
  [ "$taken" = "$1" ] || echo "the title field held: $taken"
  # Save shows once the album holds a change, and the panel logs its places again.
  wait_for_nth "$panel" $((places + 1))
  click_panel_control "$panel" metadataSaveButton
}
