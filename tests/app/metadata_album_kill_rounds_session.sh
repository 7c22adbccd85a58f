#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of COUNT
# FLAC tracks, on the albums page. Round after round a new album title is saved from the album
# panel and the program is killed: after each number of the save's files from 1 to COUNT took
# their new bytes (their renames into the folder, as the kernel reports them), once each, and in
# the rounds left over once the log says the library took the change; SEED orders the rounds.
# Each kill is followed by a start (the next round's, with its window; after the last round one
# without windows), after which every file decodes, no copy of the save is left, and the files
# and the library's album all hold one title: the one before the save, or, once the library
# took it, the new one. The program holds the library file to itself while it runs: the file is
# read once it ended, or from a copy made while it stood still. With MODE "undo", each round's save is whole and its undo
# (Ctrl+Z in the main window) is what the kill lands in: the files and the album then hold the
# round's title, or, once the library took the undo, the title before it.
# Usage: metadata_album_kill_rounds_session.sh PROGRAM LOG MUSIC LIBRARY COUNT SEED ROUNDS [MODE]
# Prints "name value" lines for the test to check.
set -euo pipefail
program=$1 log=$2 music=$3 library=$4 count=$5 seed=$6 rounds=$7 mode=${8:-save}

# shellcheck source=window_session.sh
source "$(dirname "$0")/window_session.sh"
# shellcheck source=metadata_session.sh
source "$(dirname "$0")/metadata_session.sh"

# Every wait for the log goes to one watcher for the whole session: the shared waits start a
# timeout, a tail, a grep and a shell each, some ten times a round.
: >>"$log"
waits=$(mktemp -d)
mkfifo "$waits/answers"
exec {to_log_waits}> >(exec /usr/bin/python3 "$(dirname "$0")/log_waits.py" "$log" >"$waits/answers")
exec {from_log_waits}<"$waits/answers"
rm -r "$waits"
wait_for_nth() {
  local answer
  printf '%s %s\n' "$2" "$1" >&"$to_log_waits"
  read -r answer <&"$from_log_waits" || answer="(the watcher ended)"
  [ "$answer" = seen ] || { echo "never logged $2 times within 60 s: $1 ($answer)"; log_tail; exit 1; }
}
wait_for() {
  wait_for_nth "$1" 1
}

RANDOM=$seed
echo "seed $seed"
[ "$rounds" -ge "$count" ] || { echo "$rounds rounds cannot kill the save after each of its $count files"; exit 1; }

# The kill points, one a round: each file of the save once, then points past the last file,
# which stand for a kill once the library took the change; shuffled, so that a seed decides
# which state each round's save starts from.
points=()
for ((n = 1; n <= rounds; n++)); do points+=($((n <= count ? n : count + 1))); done
for ((n = rounds - 1; n > 0; n--)); do
  j=$((RANDOM % (n + 1)))
  swap=${points[n]} points[n]=${points[j]} points[j]=$swap
done

leftovers() {
  find "$music" -maxdepth 1 -name '.*.tag*-*' | wc -l
}

# Every file of the album, in one list: the checks below hand them all to one metaflac or flac,
# as a file at a time costs a process start each, twenty rounds over.
album_files() {
  seq -f "$music/%g.flac" 1 "$count"
}

# Each title the files hold, once. metaflac names each file before its tag when given several.
file_titles() {
  album_files | xargs -d '\n' metaflac --show-tag=ALBUM | sed 's/^.*\.flac:ALBUM=//' | sort -u | paste -sd'|'
}

# Each title the library's albums hold, in the library file, or in FILE when given.
library_titles() {
  sqlite3 -cmd ".timeout 30000" "${1:-$library}" "SELECT group_concat(title, '|') FROM (SELECT title FROM albums ORDER BY title)"
}

# Whether every thread of process PID stands still: each stops on its way back to user space.
all_stopped() {
  local stat
  for stat in /proc/"$1"/task/*/stat; do
    read -r stat <"$stat" 2>/dev/null || continue
    stat=${stat##*) }
    case ${stat%% *} in T | t) ;; *) return 1 ;; esac
  done
}

# The library file as the running program holds it, copied to FILE while the program stands
# still: it keeps the file to itself, and the copy holds what it committed (a write under way,
# in the journal copied beside it, is undone when the copy is opened).
copy_library() {
  kill -STOP "$pid"
  until all_stopped "$pid"; do :; done
  rm -f "$1" "$1-journal"
  cp "$library" "$1"
  if [ -s "$library-journal" ]; then cp "$library-journal" "$1-journal"; fi
  kill -CONT "$pid"
}

# Whether the library file holds the metadata panel open, read from copies while the program
# stands still (60 s at most).
panel_stored() {
  local copy
  copy="$(dirname "$library")/panel-copy.sqlite"
  for _ in $(seq 1 300); do
    copy_library "$copy"
    [ "$(sqlite3 "$copy" "SELECT value FROM preferences WHERE name = 'MetadataIsPanelOpen'")" = 1 ] && return 0
    sleep 0.2
  done
  return 1
}

# How many files decode whole: flac tests each file it is given and reports each on its own line.
whole_files() {
  { album_files | xargs -d '\n' flac -t 2>&1 || true; } | tr '\r' '\n' | grep -cE '\.flac: ok *$' || true
}

before="Record"
consistent=0
taken=0
after_library=0
stopped_at=()
# One watcher serves every round: told a round's kill point and the program, it watches the
# folder afresh and stops the program at that rename.
coproc watch { exec /usr/bin/python3 "$(dirname "$0")/stop_after_renames.py" "$music"; }
exec {to_watch}>&"${watch[1]}" {from_watch}<&"${watch[0]}"
# The checks of the round last killed, once a start has settled what the kill cut short: every
# file decodes, no copy of the save is left, and the files and the library's album (read from
# LIBRARY, a file the program does not hold) hold one title, the one before the change, or,
# once the library took it, the new one. Usage: check_round LIBRARY
check_round() {
  local files rows left whole old new expected
  files=$(file_titles)
  rows=$(library_titles "$1")
  left=$(leftovers)
  whole=$(whole_files)
  # The titles before and after the change the kill landed in.
  if [ "$mode" = undo ]; then old=$killed_title new=$before; else old=$before new=$killed_title; fi
  if [ "$killed_point" -gt "$count" ]; then expected="$new"; else expected="$files"; fi
  if { [ "$files" = "$old" ] || [ "$files" = "$new" ]; } && [ "$files" = "$expected" ] && [ "$rows" = "$files" ] &&
    [ "$left" = 0 ] && [ "$whole" = "$count" ]; then
    consistent=$((consistent + 1))
  else
    echo "round $killed_round killed at $killed_point: files $files, library $rows, copies $left, whole $whole of $count"
  fi
  outcome=split
  [ "$files" = "$old" ] && outcome=old
  [ "$files" = "$new" ] && outcome=new taken=$((taken + 1))
  echo "round $killed_round killed at $killed_point: $outcome"
  before=$files
}

# A start after a kill before the library took the change tells, in its window, that the
# change was not kept and its files were put back: answered with its button, as a user would.
# A kill after the last file's rename may come once the library has taken the change (the stop
# follows the rename, and the program goes on meanwhile): that start keeps the new title and
# has nothing to tell, so the notice is awaited when the files went back to the old one.
outcome=""
told=0
answer_cut_short_notice() {
  answer_popup "$window" "A save of tags was not finished" 2
  told=$((told + 1))
}

held="$(dirname "$library")/held-copy.sqlite"
killed_round=""
cut_before_library=0
for round in $(seq 1 "$rounds"); do
  title="Round $round"
  start_program "Grid tiles: tile0 "
  # This start settled the last round's kill before it made its window (as a start without
  # windows does too): that round is checked now, the library read from a copy.
  if [ -n "$killed_round" ]; then
    copy_library "$held"
    check_round "$held"
    if [ "$killed_point" -le "$count" ] && [ "$outcome" = old ]; then
      cut_before_library=$((cut_before_library + 1))
      answer_cut_short_notice
    fi
  fi
  point=${points[round - 1]}
  # The panel opened in the first round comes back open at every later start, once its opening
  # is in the library file: the start's check holds the preferences' writes until it answers,
  # and a kill before then takes the opening with it, as it would a user's.
  if [ "$round" = 1 ]; then
    open_metadata_panel
    panel_stored || { echo "round 1: the panel's opening never reached the library file"; exit 1; }
  else
    wait_for "Side panel metadata at 1:"
  fi
  click_first_tile
  if [ "$mode" = undo ]; then
    # The save whole, its undo recorded, and the main window given the keys for Ctrl+Z.
    finished=$(logged_count "Album panel save finished")
    save_album_title "$title"
    wait_for_nth "Album panel save finished" $((finished + 1))
    xdotool windowfocus --sync "$window"
  fi
  # What the kill lands in: the save, or its undo.
  run_change() {
    if [ "$mode" = undo ]; then xdotool key ctrl+z; else save_album_title "$title"; fi
  }
  if [ "$point" -le "$count" ]; then
    echo "$point $pid" >&"$to_watch"
    read -r watching <&"$from_watch" || watching=""
    [ "$watching" = watching ] || { echo "no watch on the music folder: ${watching:-the watch ended}"; exit 1; }
    run_change
    read -r stopped <&"$from_watch" || stopped=""
    case "$stopped" in
      stopped*) stopped_at[${stopped##* }]=1 ;;
      *) echo "round $round: the $mode was never seen at file $point: ${stopped:-the watch ended}"; exit 1 ;;
    esac
  elif [ "$mode" = undo ]; then
    undone=$(logged_count "Undo menu: ")
    run_change
    wait_for_nth "Undo menu: " $((undone + 1))
    after_library=$((after_library + 1))
  else
    took=$(logged_count "Album save: the library took the album's changes")
    run_change
    wait_for_nth "Album save: the library took the album's changes" $((took + 1))
    after_library=$((after_library + 1))
  fi
  kill -KILL "$pid"
  wait "$pid" || true
  pid=""
  killed_round=$round killed_point=$point killed_title=$title
done
# The last kill is settled by a start without windows, which is ended (a kill, like the save's)
# before the library is read.
: >"$log"
setsid ${PROGRAM_WRAPPER:-} "$program" --headless >"$log" 2>&1 &
pid=$!
wait_for "Start-up finished"
kill -KILL "$pid"
wait "$pid" || true
pid=""
check_round "$library"
echo "rounds consistent $consistent"
echo "rounds kept new $taken"
# How many of the save's writes a round was seen killed after, as the watch counted them.
echo "files killed after ${#stopped_at[@]} of $count"
echo "kills after the library took the change $after_library"
# Every start after a kill before the library took the change told it in the window.
if [ "$told" = "$cut_before_library" ]; then echo "cut-short changes told every time"; else
  echo "cut-short changes told $told of $cut_before_library times"; fi
trap - EXIT
