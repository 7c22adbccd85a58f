#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside an X server of its own: the program's window shown, then exit() called inside
# the program from gdb, as a library that ends the process from inside the main loop does (the
# web engine, when it cannot start its sandbox). Prints "attached yes|no" and "status N" (the
# program's exit status; 128 + the signal when one ended it).
# Usage: exit_from_loop_session.sh PROGRAM LOG
set -uo pipefail
program=$1 log=$2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"

# The leak checker cannot run in a process gdb is attached to; a sanitized build's other
# checks stay on.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >"$log" 2>&1 &
pid=$!
wait_for "Main window shown"
# exit and poll are in libc's own symbol table: gdb reads no debug information of the program
# and its hundred libraries, which cost it seconds of CPU on its worker threads, and of the
# libraries' symbol tables only libc's (each of the others' was read and sorted at the attach:
# a second of CPU, most of the session's), without worker threads for so little. The call is
# made where the main thread next waits in its loop (poll), as a library's callback is called
# from there: called wherever the attach stopped it, exit once ran over a malloc holding the
# heap's lock, and its first free waited on that lock for ever.
timeout 120 gdb -nx --readnever -iex 'maint set worker-threads 0' -iex 'set auto-solib-add off' -p "$pid" -batch \
  -ex 'sharedlibrary ^/.*/libc[.]so[.]6$' -ex 'break poll thread 1' -ex 'continue' -ex 'delete' \
  -ex 'call (void)exit(3)' >"$log.gdb" 2>&1
if [ $? = 124 ]; then
  # A program gdb left stopped takes no signal but KILL, and would outlive the session.
  echo "gdb did not come back from the call: $(tail -3 "$log.gdb" | tr '\n' ' ')"
  kill -KILL "$pid"
fi
if ! grep -q -e 'ptrace:' -e 'Could not attach' "$log.gdb"; then
  echo "attached yes"
else
  echo "attached no"
  kill "$pid"
fi
wait "$pid"
echo "status $?"
