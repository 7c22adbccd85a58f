#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started by bash's own path rather than through env: every window session starts here, and
# env was one process more each time.
# xvfb-run on a display number that no other test holds: takes xvfb-run's own options (with or
# without -a), then the command. `xvfb-run -a` picks the first number without a lock file before
# its server starts, and window tests started together were seen on one number, where a
# session's program lost its server when the other test ended. Here the number is reserved under
# a lock for as long as the command runs; a reservation whose holder has died is taken over.
# The server never resets: by default an X server starts over when its last client leaves, and
# a client connecting in that moment is refused. The program connects once to see whether the
# display answers and again for its windows, so under load its second connection met the reset
# ("could not connect to display").
# The server has no GLX unless --gl asks for it: only the web sign-in draws with OpenGL, and
# loading Mesa's software renderer for GLX was two thirds of every server's start.
set -euo pipefail
reservations="${TMPDIR:-/tmp}/corvelane-x-displays"
[ -d "$reservations" ] || mkdir -p "$reservations"
options=()
authority_given=0
server="-screen 0 1280x1024x24"
glx="-extension GLX"
while [ $# -gt 0 ]; do
  case "$1" in
    --gl) glx=""; shift ;;
    -a|--auto-servernum) shift ;;
    -s|--server-args) server="$2"; shift 2 ;;
    -f|--auth-file) authority_given=1; options+=("$1" "$2"); shift 2 ;;
    -e|--error-file|-p|--xauth-protocol) options+=("$1" "$2"); shift 2 ;;
    -n|--server-num) echo "x-server-run: the number is chosen here" >&2; exit 2 ;;
    --) shift; break ;;
    -*) options+=("$1"); shift ;;
    *) break ;;
  esac
done
number=""
exec 9>"$reservations/lock"
flock 9
# Builtins only, no process a number: every session's start passes through here, under the lock.
for ((candidate = 100; candidate <= 999; candidate++)); do
  [ -e "/tmp/.X$candidate-lock" ] || [ -e "/tmp/.X11-unix/X$candidate" ] && continue
  holder=""
  # A holder's own exit removes its file without the lock: gone between the look and the read,
  # it holds nothing.
  [ -e "$reservations/$candidate" ] && { read -r holder 2>/dev/null <"$reservations/$candidate" || true; }
  [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null && continue
  # What a holder killed outright left of its own goes with its reservation.
  [ -n "$holder" ] && rm -f "$reservations/$candidate.$holder.Xauthority"
  echo "$$" >"$reservations/$candidate"
  number="$candidate"
  break
done
exec 9>&-
if [ -z "$number" ]; then
  echo "x-server-run: no free display number" >&2
  exit 1
fi
# xvfb-run keeps its authority file in a folder of its own, which it removes only when it ends
# by itself: a session ended by its time limit left one in /tmp every time. The reservation's
# own file is used instead, named by its number and its holder: the next session on the number
# (often at once, beside the whole suite) has a file of its own, never this one made again.
authority=""
if [ "$authority_given" = 0 ]; then
  authority="$reservations/$number.$$.Xauthority"
  (umask 077 && : >"$authority")
  options+=(-f "$authority")
fi
# Every server compiles its keymap at its start (xkbcomp reading the system's rules and the
# dozens of files they include, about a quarter of a server's start). The keymap a server on the
# system's files holds is kept beside the reservations instead, one flattened file of each kind
# with rules that name them whatever is asked, and the servers after it start on that: the same
# keys, read from five small files. A server starts on the system's files whenever none is kept
# or the system's files are newer, and its session keeps its keymap before its command runs.
# CORVELANE_X_KEYMAP names another folder for it (its own test). xvfb-run splits the server's
# arguments at spaces, so a folder whose name holds one is never kept.
keymap="${CORVELANE_X_KEYMAP:-$reservations/keymap}"
system=/usr/share/X11/xkb
kept_fresh() {
  local kind
  for kind in rules keycodes types compat symbols geometry; do
    [ -f "$keymap/$kind/kept" ] && [ ! "$system/$kind" -nt "$keymap/$kind/kept" ] || return 1
  done
}
keymap_argument=""
keeper=()
if [[ "$keymap" != *[[:space:]]* ]] && command -v xkbcomp >/dev/null; then
  if kept_fresh; then
    keymap_argument="-xkbdir $keymap"
  else
    keeper=("$(dirname "${BASH_SOURCE[0]}")/x-keymap-keep.sh" "$keymap")
  fi
fi
trap 'rm -f "$reservations/$number" ${authority:+"$authority"}' EXIT
# A time limit ends the whole process group with SIGTERM: without a trap of its own, bash would
# die of it without running the one above.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
status=0
xvfb-run -n "$number" -s "$server -noreset $glx $keymap_argument" "${options[@]}" "${keeper[@]}" "$@" || status=$?
exit "$status"
