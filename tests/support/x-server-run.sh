#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command under an X server of its own (Xvfb), as xvfb-run runs it, on a display number that
# no other test holds: takes xvfb-run's options -s, -f and -e (and -a, which changes nothing),
# then the command. `xvfb-run -a` picks the first number without a lock file before its server
# starts, and window tests started together were seen on one number, where a session's program
# lost its server when the other test ended. Here the number is reserved under a lock for as
# long as the command runs; a reservation whose holder has died is taken over.
# The server is started here rather than through xvfb-run, whose option parsing, cookie and
# temporary folder took ten processes and half the CPU of every server's start (some 17 of
# 38 ms, times every window session of the suite): one xauth is all that is left of them.
# The server never resets: by default an X server starts over when its last client leaves, and
# a client connecting in that moment is refused. The program connects once to see whether the
# display answers and again for its windows, so under load its second connection met the reset
# ("could not connect to display").
# The server has no GLX unless --gl asks for it: only the web sign-in draws with OpenGL, and
# loading Mesa's software renderer for GLX was two thirds of every server's start.
set -euo pipefail
reservations="${TMPDIR:-/tmp}/corvelane-x-displays"
[ -d "$reservations" ] || mkdir -p "$reservations"
authority=""
authority_given=0
errors=/dev/null
server="-screen 0 1280x1024x24"
glx="-extension GLX"
while [ $# -gt 0 ]; do
  case "$1" in
    --gl) glx=""; shift ;;
    -a|--auto-servernum) shift ;;
    -s|--server-args) server="$2"; shift 2 ;;
    -f|--auth-file) authority_given=1; authority="$2"; shift 2 ;;
    -e|--error-file) errors="$2"; shift 2 ;;
    -n|--server-num) echo "x-server-run: the number is chosen here" >&2; exit 2 ;;
    --) shift; break ;;
    -*) echo "x-server-run: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "x-server-run: no command to run" >&2; exit 2; }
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
# xvfb-run kept its authority file in a folder of its own, which it removed only when it ended
# by itself: a session ended by its time limit left one in /tmp every time. The reservation's
# own file is used instead, named by its number and its holder: the next session on the number
# (often at once, beside the whole suite) has a file of its own, never this one made again.
if [ "$authority_given" = 0 ]; then
  authority="$reservations/$number.$$.Xauthority"
  (umask 077 && : >"$authority")
fi
# The keymap every server of the suite compiles at its start (xkbcomp, a fifth of a start's CPU,
# mostly reading the system's rules and the files they include): made once from the components
# the server's default rules choose (evdev, pc105, us), flattened into one file of each kind, and
# kept beside the reservations with rules that name them whatever is asked. A server started on
# it holds the keymap a server on the system's files holds, key for key; it is made again when
# the system's files are newer. CORVELANE_X_KEYMAP names another folder for it (its own test).
keymap="${CORVELANE_X_KEYMAP:-$reservations/keymap}"
system=/usr/share/X11/xkb
kept_fresh() {
  local kind
  for kind in rules keycodes types compat symbols geometry; do
    [ -f "$1/$kind/kept" ] && [ ! "$system/$kind" -nt "$1/$kind/kept" ] || return 1
  done
}
if ! kept_fresh "$keymap" && command -v xkbcomp >/dev/null; then
  made="$keymap.$$"
  rm -rf "$made"
  mkdir -p "$made"/{rules,keycodes,types,compat,symbols,geometry}
  printf '%s\n' 'xkb_keymap {' '  xkb_keycodes { include "evdev+aliases(qwerty)" };' \
    '  xkb_types { include "complete" };' '  xkb_compatibility { include "complete" };' \
    '  xkb_symbols { include "pc+us+inet(evdev)" };' '  xkb_geometry { include "pc(pc105)" };' '};' >"$made/names"
  if xkbcomp -w 0 "-R$system" -xkb "$made/names" "$made/flat" >/dev/null 2>&1 &&
    awk -v d="$made" 'BEGIN { n["xkb_keycodes"] = "keycodes"; n["xkb_types"] = "types"; n["xkb_compatibility"] = "compat";
                              n["xkb_symbols"] = "symbols"; n["xkb_geometry"] = "geometry" }
                      $1 in n { f = d "/" n[$1] "/kept"; sub(/"[^"]*"/, "\"kept\"") }
                      f { print > f } /^};/ { f = "" }' "$made/flat"; then
    for kind in keycodes types compat symbols geometry; do
      printf '! model = %s\n  * = kept\n\n' "$kind"
    done >"$made/rules/evdev"
    # The rules' own file, last: a folder without it is no keymap yet.
    cp "$made/rules/evdev" "$made/rules/kept"
    # Sessions started together make it together: the first one's stays (a folder is never
    # renamed onto another), and only one older than the system's files is put aside for it.
    kept_fresh "$keymap" || { [ -d "$keymap" ] && mv -T "$keymap" "$keymap.old.$$"; } 2>/dev/null || true
    mv -T "$made" "$keymap" 2>/dev/null || true
  fi
  rm -rf "$made" "$keymap.old.$$"
fi
keymap_arguments=()
[ -f "$keymap/rules/kept" ] && keymap_arguments=(-xkbdir "$keymap")
server_pid=""
finish() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  if [ "$authority_given" = 1 ]; then
    xauth -q -f "$authority" remove ":$number" >>"$errors" 2>&1 || true
    rm -f "$reservations/$number"
  else
    rm -f "$reservations/$number" "$authority"
  fi
}
trap finish EXIT
# A time limit ends the whole process group with SIGTERM: without a trap of its own, bash would
# die of it without running the one above. The signal is noted rather than acted on: it comes
# twice (to this shell, then to its whole group), and an exit from the second, met while the
# first one's cleaning up ran, left the authority file behind. The command it ended ends this.
caught=""
trap 'caught=143' TERM
trap 'caught=130' INT
trap 'caught=129' HUP
# The cookie from the kernel's random numbers, as mcookie gives it: 128 bits in hexadecimal.
printf -v cookie '%08x%08x%08x%08x' "$SRANDOM" "$SRANDOM" "$SRANDOM" "$SRANDOM"
# Given on its input, as xvfb-run gives it: a command line is anyone's to read.
xauth -q -f "$authority" source - <<<"add :$number . $cookie" >>"$errors" 2>&1
# An X server that starts with SIGUSR1 ignored sends it to its parent once it takes connections.
ready=0
trap 'ready=1' USR1
# shellcheck disable=SC2086 # the server's arguments are words, as xvfb-run splits them
(trap '' USR1; exec Xvfb ":$number" $server -noreset $glx "${keymap_arguments[@]}" -nolisten tcp -auth "$authority" >>"$errors" 2>&1) &
server_pid=$!
while [ "$ready" = 0 ] && [ -z "$caught" ] && kill -0 "$server_pid" 2>/dev/null; do
  wait "$server_pid" || true
done
[ -z "$caught" ] || exit "$caught"
if [ "$ready" = 0 ]; then
  server_pid=""
  echo "x-server-run: Xvfb failed to start on :$number" >&2
  exit 1
fi
trap - USR1
status=0
DISPLAY=":$number" XAUTHORITY="$authority" "$@" || status=$?
exit "${caught:-$status}"
