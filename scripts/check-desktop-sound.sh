#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays a tone the way a desktop user does and reads it back at the sound server's sink: in the
# caller's own session (its user, its XDG_RUNTIME_DIR), a PulseAudio server of that user with a
# null sink as its only output, ALSA's default device reaching it through the pulse plugin (as
# Debian's pulseaudio package sets ALSA up), then COMMAND run with FILE.flac added (a 440 Hz
# tone of a few seconds). It passes when the sink's monitor heard the tone: recorded samples
# that are not silence, while COMMAND ran. COMMAND is ended with SIGTERM once they arrived.
# With --rate-change first, COMMAND is given two tones in turn, one at 44.1 kHz and one at
# 48 kHz, and it passes when both were heard with no silence longer than MAX_GAP seconds
# (default 0.3) between them at the sink: a change of rate through a sound server, which
# resamples anyway, is no pause.
# With --stall SECONDS after them, the program is also held still for that long while the first
# tone plays (SIGSTOP, then SIGCONT), as a busy machine holds a process without real-time
# priority, and the same bound on the silence holds (longer by what the hold lasted beyond it).
# Run it as the user whose session it is, never as root (root reaches no user's sound server);
# as root it runs itself as the user who owns COMMAND (who built it), or as nobody where root
# does. That user keeps the right to look into folders alone (not to write), so a checkout in a
# home only root may enter (Debian's /root is 0700) is still reached.
# Usage: check-desktop-sound.sh [--rate-change [MAX_GAP] [--stall SECONDS]] COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 [--rate-change [MAX_GAP]] COMMAND [ARGUMENT...]" >&2; exit 2; }
rate_change=0
max_gap=0.3
if [ "$1" = --rate-change ]; then
  rate_change=1
  shift
  case "${1:-}" in [0-9]*) max_gap="$1"; shift ;; esac
fi
stall=""
if [ "$rate_change" = 1 ] && [ "${1:-}" = --stall ]; then
  stall="$2"
  shift 2
fi
if [ "$(id -u)" = 0 ]; then
  owner="$(stat -c %u:%g "$(command -v "$1" || echo "$1")")"
  [ "${owner%%:*}" != 0 ] || owner=65534:65534
  status=0
  # A desktop runs its sound server at a raised priority (PulseAudio's own nice level, -11, which
  # the session grants it) so that the rest of the machine cannot starve the sound. The session
  # here gets that level, player and recorder with it: beside a dozen other tests on two cores,
  # at the machine's common level, the player's change of rate took 0.32 to 0.40 s of silence
  # where it takes 0.08 s with the processor to itself, and 0.08 s at this level beside the same
  # load. Root alone may raise it; the user it runs as keeps it.
  nice -n -11 setpriv --reuid="${owner%%:*}" --regid="${owner##*:}" --clear-groups \
    --inh-caps=+dac_read_search --ambient-caps=+dac_read_search env -i PATH="$PATH" LANG=C.UTF-8 \
    "$(realpath "$0")" $([ "$rate_change" = 1 ] && echo --rate-change "$max_gap") \
    $([ -n "$stall" ] && echo --stall "$stall") "$@" || status=$?
  exit "$status"
fi
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# The user's session, as a desktop login gives it: a runtime folder of the user's own, a home
# without an ALSA set-up of its own; no display, so the program runs headless.
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
export CORVELANE_REMOTE_ADDRESS=127.0.0.1

# The sound server: a null sink (a real-time clock, as a sound card) and the native protocol.
cat >"$work/default.pa" <<PA
load-module module-native-protocol-unix
load-module module-null-sink sink_name=desk rate=44100 channels=2
set-default-sink desk
PA
pulseaudio -n -F "$work/default.pa" --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
  --use-pid-file=no --disallow-exit &
pids+=($!)
for _ in $(seq 1 300); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/pulse.log" >&2; echo "pulseaudio did not start" >&2; exit 1; }
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; echo "pulseaudio did not answer" >&2; exit 1; }

# What reaches the sink, from its monitor, read in fragments of 20 ms. The null sink renders in
# blocks as long as the shortest latency any of its streams asks for; the recorder's default
# (two seconds) let it render two seconds at once whenever a playing stream came or went, so a
# player's stream started again after running dry was heard only up to two seconds later, a
# silence no sound card makes (it plays a new stream at once).
parec --latency-msec=20 --device=desk.monitor --raw --format=s16le --rate=44100 --channels=2 >"$work/heard.raw" &
pids+=($!)
sox -n -r 44100 -c 2 -b 16 "$work/tone.flac" synth 4 sine 440 gain -6 2>/dev/null
files=("$work/tone.flac")
# The tone is heard once a tenth of a second of it has been recorded: the time from one sample
# well above silence to the next, where they are less than 2 ms apart (a sine at -6 dB is quiet
# for a moment at each zero crossing, 4% of its samples, which is no silence).
needed=4410
if [ "$rate_change" = 1 ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/first.flac" synth 3 sine 440 gain -6 2>/dev/null
  sox -n -r 48000 -c 2 -b 16 "$work/second.flac" synth 3 sine 660 gain -6 2>/dev/null
  files=("$work/first.flac" "$work/second.flac")
  # Both, nearly whole: five and a half of their six seconds.
  needed=$((44100 * 11 / 2))
fi
# Each look reads only the frames recorded since the last one and adds their loud samples to a
# running count: reading the whole recording every tenth of a second costs more each time (a
# second of processor at six seconds of sound), in the same share of the processor as the
# player and the sound server, and beside other work on two cores that share went to the poll
# and left the player silent for two seconds at the change of rate.
scanned=0
loud=0
last_loud=0
heard() {
  local size counted
  size=$(( $(stat -c %s "$work/heard.raw" 2>/dev/null || echo 0) / 4 * 4 ))
  if [ "$size" -gt "$scanned" ]; then
    counted=$(tail -c +$((scanned + 1)) "$work/heard.raw" | head -c $((size - scanned)) |
      od -An -v -t d2 -w4 | awk -v base=$((scanned / 4)) -v last="$last_loud" '
        { i = base + NR; if ($1 > 1000 || $1 < -1000) { n += (last && i - last <= 88) ? i - last : 1; last = i } }
        END { print n + 0, last + 0 }')
    loud=$((loud + ${counted% *}))
    last_loud=${counted#* }
    scanned=$size
  fi
  [ "$loud" -ge "$needed" ]
}
# The longest stretch without sound between the first loud sample and the last, in seconds:
# a sine at -6 dB passes through quiet samples only for a moment at each zero crossing.
longest_gap() {
  od -An -v -t d2 -w4 "$work/heard.raw" 2>/dev/null |
    awk '{ n++; if ($1 > 1000 || $1 < -1000) { if (last && n - last > gap) gap = n - last; last = n } }
         END { printf "%.3f\n", gap / 44100 }'
}
# In a session of its own: held still, it stays so until the hold ends, where in this script's
# process group the kernel would wake it (SIGHUP, then SIGCONT) whenever that group became
# orphaned beside the whole suite.
setsid "$@" "${files[@]}" </dev/null >"$work/program.out" 2>&1 &
program=$!
pids+=("$program")
ok=0
gone=0
for look in $(seq 1 600); do
  if heard; then ok=1; break; fi
  # Once sound came, a look each second at the server's streams: a program that closed its
  # output (its queue played out) for two looks in a row plays nothing more, and what was
  # heard is all there is.
  if [ "$loud" -gt 0 ] && [ $((look % 10)) = 0 ]; then
    if [ -z "$(pactl list short sink-inputs 2>/dev/null)" ]; then gone=$((gone + 1)); else gone=0; fi
    [ "$gone" -lt 2 ] || break
  fi
  # A second of the first tone heard: the program is held still once.
  # The hold is timed by the shell's own clock, no process started between its ends: on a busy
  # machine the sleep may last longer than asked, and what it lasts beyond that is silence no
  # player could fill, added to the bound.
  if [ -n "$stall" ] && [ "$loud" -ge 44100 ]; then
    held_from=$EPOCHREALTIME
    kill -STOP "$program"
    sleep "$stall"
    held_to=$EPOCHREALTIME
    kill -CONT "$program"
    held=$(awk -v from="$held_from" -v to="$held_to" 'BEGIN { printf "%.3f", to - from }')
    echo "the program was held still for $held s ($stall s asked) while the first tone played"
    max_gap=$(awk -v max="$max_gap" -v held="$held" -v asked="$stall" \
      'BEGIN { over = held - asked; printf "%.3f", max + (over > 0 ? over : 0) }')
    stall=""
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$program" 2>/dev/null || true
status=0
wait "$program" || status=$?
if [ "$ok" != 1 ]; then
  if [ "$loud" = 0 ]; then
    echo "the sink of the user's PulseAudio heard no tone ($(stat -c %s "$work/heard.raw") bytes recorded):" >&2
  else
    echo "the sink of the user's PulseAudio heard $(awk -v n="$loud" 'BEGIN { printf "%.2f", n / 44100 }') s of tone of the $(awk -v n="$needed" 'BEGIN { printf "%.2f", n / 44100 }') s needed; its longest silence after the first sound: $(longest_gap) s:" >&2
  fi
  tail -n 30 "$work/program.out" >&2
  exit 1
fi
# The terminal has the program's own lines only (its log's, dated, and its info lines in
# brackets): nothing the sound libraries print while the devices are listed (ALSA, its JACK and
# PulseAudio plugins).
foreign="$(grep -vE '^([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ \[[a-z]+\]: |\(.*\)$|$)' "$work/program.out" || true)"
if [ -n "$foreign" ]; then
  echo "lines of the sound libraries reached the terminal:" >&2
  echo "$foreign" >&2
  exit 1
fi
[ "$status" = 0 ] || { echo "$* ended with status $status after SIGTERM" >&2; tail -n 30 "$work/program.out" >&2; exit 1; }
if [ "$rate_change" = 1 ]; then
  gap="$(longest_gap)"
  if awk -v gap="$gap" -v max="$max_gap" 'BEGIN { exit !(gap > max) }'; then
    echo "the sink heard $gap s of silence between the first sound of the 44.1-kHz tone and the last of the 48-kHz one (at most $max_gap s)" >&2
    tail -n 30 "$work/program.out" >&2
    exit 1
  fi
  echo "$(id -un): the rate change from 44.1 to 48 kHz left $gap s of silence at the sink"
  exit 0
fi
echo "$(id -un): $1 played to the sink of this user's PulseAudio ($(stat -c %s "$work/heard.raw") bytes heard)"
