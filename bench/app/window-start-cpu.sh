#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What one start and quit of the program's window costs in CPU in a session such as the window
# tests run it in: an X server of its own through tests/support/x-server-run.sh, a session bus
# of its own (dbus-run-session), the debug logs on and no onboarding due, on a library of COUNT
# tracks the program imported itself from a watched folder. Each session starts the program,
# waits until its window shows its first page and the start's synchronisation of the folder is
# over, and quits it with SIGTERM as a closing session does; `perf stat -r RUNS` counts the CPU
# of everything the session ran (the server, the buses, the services they started, the
# program), then one session under `perf record` splits it by thread name (the program's own
# threads but its main one go by the names the toolkit and the thread pools give them).
#   bench/app/window-start-cpu.sh [RUNS] [COUNT]    (defaults 10 and 1000; BUILD_DIR picks the build)
#   READER=1: the accessibility bus is started first, as a screen reader has it, and the
#   program serves its tree from the start, as the window tests that read it start it.
#   PROFILE=FILE: the samples of that one session (everything it ran, with frame-pointer call
#   graphs) kept in FILE for `perf report`.
# Pin the run with taskset: the sessions inherit it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
runs="${1:-10}"
count="${2:-1000}"
if [ "${1:-}" = --session ]; then
  # One session, inside the X server and the bus: the program started, its first page shown
  # and its start's synchronisation of the watched folder over, then quit.
  program=$2 log=$3
  : >"$log"
  if [ -n "${READER:-}" ]; then
    # As a screen reader does before the program starts: the accessibility bus asked for,
    # which has the session bus start its launcher and the registry.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  fi
  if [ -n "${TIMED:-}" ]; then
    # The program alone under GNU time, which reports it once it ends; the quit goes to the
    # program itself, as time would die of it.
    /usr/bin/time -v -o "$TIMED" "$program" >>"$log" 2>&1 &
    timer=$!
    pid=""
    for _ in $(seq 1 100); do
      read -r pid _ <"/proc/$timer/task/$timer/children" 2>/dev/null || true
      [ -n "$pid" ] && break
      sleep 0.01
    done
  else
    "$program" >>"$log" 2>&1 &
    pid=$!
  fi
  for line in "Page shown:" "Local Library Sync: sync complete"; do
    timeout 60 grep -q -m1 -F "$line" <(tail -n +1 -F "$log" 2>/dev/null) ||
      { echo "never logged within 60 s: $line" >&2; tail -n 20 "$log" >&2; kill -TERM "$pid"; exit 1; }
  done
  timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' >/dev/null ||
    { echo "no window shown within 60 s" >&2; kill -TERM "$pid"; exit 1; }
  kill -TERM "$pid"
  wait "${timer:-$pid}"
  exit
fi
source "$root/bench/app/process-usage.sh"
require_program perf xvfb-run xdotool dbus-run-session sqlite3 python3 flac sox
source "$root/bench/app/watched-libraries.sh"
null_alsa_default
export CORVELANE_REMOTE_ADDRESS=127.0.0.1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY QT_QPA_PLATFORM
home="$work/home"
import_watched_library "$home" "$count" "$program"
printf '{"EnableDebugLogs": 1, "RemainingOnboardings": 0}\n' >"$home/config/corvelane/defaults.json"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
session=("$root/tests/support/x-server-run.sh" -s "-screen 0 1600x1000x24" dbus-run-session --
  "$root/bench/app/window-start-cpu.sh" --session "$program" "$work/session.log")
# A session not counted: whatever the first start after the import does once.
"${session[@]}"
echo "one start and quit in a window session, $runs sessions, $count tracks, load $(cut -d' ' -f1 /proc/loadavg)"
perf stat -r "$runs" -e task-clock,context-switches,page-faults -- "${session[@]}" 2>&1 | sed -n '/Performance/,$p'
perf record -q -F 2000 -g -o "$work/perf.data" -- "${session[@]}" 2>/dev/null
echo "by process (share of one session's samples at 2000 a second, CPU ms):"
perf report -i "$work/perf.data" --stdio --no-children --sort comm -F overhead,sample,comm -g none 2>/dev/null |
  awk '/^ +[0-9.]+%/ { printf "  %-28s %7s %7.0f ms\n", $3, $1, $2 / 2 }'
TIMED="$work/time" "${session[@]}"
echo "the program alone (/usr/bin/time -v of one session's program):"
grep -E "User time|System time|Maximum resident|page faults|context switches|File system inputs" "$work/time" |
  sed 's/^\s*/  /'
[ -n "${PROFILE:-}" ] && cp "$work/perf.data" "$PROFILE"
echo "load after $(cut -d' ' -f1 /proc/loadavg)"
