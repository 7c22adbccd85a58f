#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program on a library of one album of COUNT
# FLAC tracks, on the albums page. Round after round a new album title is saved from the album
# panel and the program is killed: after each number of the save's files from 1 to COUNT took
# their new bytes (their renames into the folder, as the kernel reports them), once each, and in
# the rounds left over once the log says the library took the change; SEED orders the rounds.
# Each kill is followed by a start without windows, after which every file decodes, no copy of
# the save is left, and the files and the library's album all hold one title: the one before
# the save, or, once the library took it, the new one. The library is read once the program ended: it holds the
# file to itself while it runs. With MODE "undo", each round's save is whole and its undo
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

library_titles() {
  sqlite3 -cmd ".timeout 30000" "$library" "SELECT group_concat(title, '|') FROM (SELECT title FROM albums ORDER BY title)"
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
for round in $(seq 1 "$rounds"); do
  title="Round $round"
  start_program "Grid tiles: tile0 "
  point=${points[round - 1]}
  # The panel opened in the first round comes back open at every later start.
  if [ "$round" = 1 ]; then open_metadata_panel; else wait_for "Side panel metadata at 1:"; fi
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

  # The start settles a save cut short before it makes any window, in the step a start without
  # windows takes as well: this start makes none, which spares each round a window's set-up that
  # nothing reads. The program keeps the library to itself while it runs: it is ended (a kill,
  # like the save's) before the library is read.
  : >"$log"
  ${PROGRAM_WRAPPER:-} "$program" --headless >"$log" 2>&1 &
  pid=$!
  wait_for "Start-up finished"
  kill -KILL "$pid"
  wait "$pid" || true
  pid=""
  files=$(file_titles)
  rows=$(library_titles)
  left=$(leftovers)
  whole=$(whole_files)
  # The titles before and after the change the kill landed in.
  if [ "$mode" = undo ]; then old=$title new=$before; else old=$before new=$title; fi
  if [ "$point" -gt "$count" ]; then expected="$new"; else expected="$files"; fi
  if { [ "$files" = "$old" ] || [ "$files" = "$new" ]; } && [ "$files" = "$expected" ] && [ "$rows" = "$files" ] &&
    [ "$left" = 0 ] && [ "$whole" = "$count" ]; then
    consistent=$((consistent + 1))
  else
    echo "round $round killed at $point: files $files, library $rows, copies $left, whole $whole of $count"
  fi
  outcome=split
  [ "$files" = "$old" ] && outcome=old
  [ "$files" = "$new" ] && outcome=new taken=$((taken + 1))
  echo "round $round killed at $point: $outcome"
  before=$files
done
echo "rounds consistent $consistent"
echo "rounds kept new $taken"
# How many of the save's writes a round was seen killed after, as the watch counted them.
echo "files killed after ${#stopped_at[@]} of $count"
echo "kills after the library took the change $after_library"
trap - EXIT
