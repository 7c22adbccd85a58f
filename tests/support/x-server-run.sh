#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An X server, started as xvfb-run starts one, on a display number that no other test holds:
# takes xvfb-run's options -s, -f, -e, -p and -l (with or without -a), then the command.
# `xvfb-run -a` picks the first number without a lock file before its server starts, and window
# tests started together were seen on one number, where a session's program lost its server
# when the other test ended. Here the number is reserved under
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
server="-screen 0 1280x1024x24"
glx="-extension GLX"
while [ $# -gt 0 ]; do
  case "$1" in
    --gl) glx=""; shift ;;
    -a|--auto-servernum) shift ;;
    -s|--server-args) server="$2"; shift 2 ;;
    -f|--auth-file|-e|--error-file|-p|--xauth-protocol) options+=("$1" "$2"); shift 2 ;;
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
  echo "$$" >"$reservations/$candidate"
  number="$candidate"
  break
done
exec 9>&-
if [ -z "$number" ]; then
  echo "x-server-run: no free display number" >&2
  exit 1
fi
# The server is started here as xvfb-run starts it (a new cookie in the authority file, the
# server told to signal its readiness, the command run with DISPLAY and XAUTHORITY, the server
# ended after it), without xvfb-run's own programs: its option parser, terminal width, cookie
# maker and second xauth were six processes for every session. xvfb-run also keeps its
# authority file in a folder of its own, which it removes only when it ends by itself: a
# session ended by its time limit left one in /tmp every time. The reservation's own file is
# used instead, made again with its number.
authority="" error_file=/dev/null protocol=. listen="-nolisten tcp" remove_authority=""
set -- "${options[@]}" -- "$@"
while [ "$1" != -- ]; do
  case "$1" in
    -f|--auth-file) authority="$2"; shift 2 ;;
    -e|--error-file) error_file="$2"; shift 2 ;;
    -p|--xauth-protocol) protocol="$2"; shift 2 ;;
    -l|--listen-tcp) listen=""; shift ;;
    *) echo "x-server-run: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
if [ -z "$authority" ]; then
  authority="$reservations/$number.Xauthority"
  remove_authority="$authority"
  (umask 077 && : >"$authority")
fi
server_pid=""
trap 'rm -f "$reservations/$number" ${remove_authority:+"$remove_authority"}
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true' EXIT
# A time limit ends the whole process group with SIGTERM: without a trap of its own, bash would
# die of it without running the one above.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
# 32 random hexadecimal digits, as mcookie gives.
cookie=""
for _ in 1 2 3 4 5 6 7 8; do cookie+=$(printf '%04x' $((SRANDOM & 0xffff))); done
XAUTHORITY="$authority" xauth add ":$number" "$protocol" "$cookie" >>"$error_file" 2>&1
# The server signals its parent with SIGUSR1 once it takes connections when it starts with that
# signal ignored; the signal ends the wait.
trap : USR1
# shellcheck disable=SC2086 # the server's arguments are words, as xvfb-run splits them
(trap '' USR1; exec Xvfb ":$number" $server -noreset $glx $listen -auth "$authority" >>"$error_file" 2>&1) &
server_pid=$!
wait || :
if ! kill -0 "$server_pid" 2>/dev/null; then
  server_pid=""
  echo "x-server-run: Xvfb failed to start" >&2
  exit 1
fi
status=0
DISPLAY=":$number" XAUTHORITY="$authority" "$@" || status=$?
exit "$status"
