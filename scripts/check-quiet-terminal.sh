#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where /dev/shm cannot be written (a container, a locked-down session), the terminal still shows
# the program's own lines only while it lists and opens the sound devices: nothing that ALSA's
# plugins or the libraries they load (JACK, its Berkeley DB) print on their own. The program
# plays a tone to an ALSA file device over the machine's own ALSA configuration, whose plugin
# list holds JACK's, in a mount namespace whose /dev/shm is read-only.
# Usage: check-quiet-terminal.sh PROGRAM
set -euo pipefail
if [ "${QUIET_TERMINAL_INSIDE:-0}" != 1 ]; then
  if [ "$(id -u)" = 0 ]; then option=-m; else option=-rm; fi
  QUIET_TERMINAL_INSIDE=1 exec unshare "$option" "$0" "$@"
fi
mount -t tmpfs -o ro,size=64k tmpfs /dev/shm
program="$1"
work="$(mktemp -d)"
trap 'kill -TERM "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 2 sine 440
cat >"$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type file slave.pcm null file "$work/heard.raw" format raw }
CONF
touch "$work/heard.raw"
HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  ALSA_CONFIG_PATH="$work/asound.conf" "$program" --headless "$work/tone.wav" >"$work/program.out" 2>&1 &
pid=$!
heard=0
for _ in $(seq 1 600); do
  if [ "$(stat -c %s "$work/heard.raw")" -gt 65536 ]; then heard=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$heard" = 1 ] || { echo "the file device heard nothing:" >&2; tail -n 30 "$work/program.out" >&2; exit 1; }
# The program's own lines: its log's, dated, and its info lines in brackets.
foreign="$(grep -vE '^([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ \[[a-z]+\]: |\(.*\)$|$)' "$work/program.out" || true)"
[ -z "$foreign" ] || { echo "lines of the sound libraries reached the terminal:"$'\n'"$foreign" >&2; exit 1; }
[ "$status" = 0 ] || { echo "the program ended with status $status after SIGTERM" >&2; exit 1; }
echo "with /dev/shm read-only, the terminal had the program's own lines only"
