#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's lines that drive the program without a desktop session (under "Driving
# it", the block that starts with dbus-run-session), as a user types them on a machine with no
# session bus and no display: the first line starts a shell, the lines after it are typed into
# that shell. The run command is the program itself here (the check runs against a build; the
# run command execs the same program with the same arguments once it has built). Between the
# line that starts the program in the background and the next, the check waits until the
# program's player is on the bus, as a user waits for it to come up. It passes when playerctl
# answered the player's state, the files reached the device (ALSA's file plugin, into a file
# the check reads) and the program ended after the last line.
# Usage: check-readme-driving.sh SOURCE_ROOT PROGRAM
set -euo pipefail
root="$1"
program="$(realpath "$2")"
work="$(mktemp -d)"
shell_pid=""
cleanup() {
  if [ -n "$shell_pid" ] && kill -0 "$shell_pid" 2>/dev/null; then kill -KILL -- "-$shell_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The block: the indented lines from the one that starts with dbus-run-session up to the first
# line that is not indented.
awk '/^## / { inside = ($0 == "## Driving it"); next }
     inside && /^    +dbus-run-session/ { block = 1 }
     block && /^    +[^ ]/ { sub(/^ +/, ""); print; next }
     block && /^ ? ? ?[^ ]/ { exit }' "$root/README.md" >"$work/block"
[ -s "$work/block" ] || { echo "README.md: no dbus-run-session block under \"Driving it\"" >&2; exit 1; }
first="$(head -n 1 "$work/block")"
played="$work/played.raw"
# Each file given plays this many seconds; the check waits for all of them at the device
# (16-bit stereo at 44.1 kHz at least) before the next line, as a user listens.
seconds=2
names="$(grep 'scripts/run.sh' "$work/block" | grep -o '[a-z]*\.flac' || true)"
[ -n "$names" ] || { echo "README.md: the block's run command plays no file" >&2; exit 1; }
least=$((176400 * seconds * $(wc -w <<<"$names")))
# The typed lines, the run command being the program, with the wait for its player after the
# line that starts it.
tail -n +2 "$work/block" | while IFS= read -r line; do
  case "$line" in
    *"scripts/run.sh"*"&")
      printf '%s\n' "${line/.\/scripts\/run.sh/$program}"
      echo "gdbus wait --session --timeout 120 org.mpris.MediaPlayer2.corvelane || echo 'the player did not come up'"
      echo "for _ in \$(seq 1 1200); do [ \$(stat -c %s '$played' 2>/dev/null || echo 0) -ge $least ] && break; sleep 0.1; done"
      ;;
    *) printf '%s\n' "$line" ;;
  esac
done >"$work/typed"
grep -q "^$program .*&\$" "$work/typed" || { echo "README.md: the block starts no program in the background" >&2; exit 1; }
grep -q '^playerctl -p corvelane status$' "$work/typed" || { echo "README.md: the block asks no status" >&2; exit 1; }

# A user's machine without a desktop: no bus, no display, a home of its own, the sound card as
# ALSA's file plugin.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
# Its temporary folder too: a sound client without XDG_RUNTIME_DIR keeps its runtime folder there.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR
export CORVELANE_REMOTE_ADDRESS=127.0.0.1
mkdir -p "$HOME/work"
printf 'pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' "$played" >"$HOME/.asoundrc"
cd "$HOME/work"
for name in $names; do
  sox -n -r 44100 -c 2 -b 16 "$name" synth "$seconds" sine 440 2>/dev/null || { echo "making $name with sox failed" >&2; exit 1; }
done

setsid bash -c "$first" <"$work/typed" >"$work/transcript" 2>&1 &
shell_pid=$!
status=0
wait "$shell_pid" || status=$?
shell_pid=""
failed=0
fail() { echo "$*" >&2; failed=1; }
[ "$status" = 0 ] || fail "\"$first\" with the README's lines typed into it ended with status $status"
grep -qxE 'Playing|Paused|Stopped' "$work/transcript" || fail "playerctl -p corvelane status answered no state"
! grep -q 'did not come up' "$work/transcript" || fail "the program's player did not appear on the shell's bus"
[ -s "$played" ] || fail "the files given reached no device"
# The program has ended: no process of this home runs it any more.
running() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/exe" 2>/dev/null)" = "$program" ] &&
      grep -qz "^HOME=$HOME\$" "$process/environ" 2>/dev/null && return 0
  done
  return 1
}
for _ in $(seq 1 600); do
  running || break
  sleep 0.1
done
! running || fail "the program still runs after the block's last line"
if [ "$failed" = 1 ]; then
  echo "the shell's transcript:" >&2
  sed 's/^/    /' "$work/transcript" >&2
  exit 1
fi
echo "the README's lines drove the program on a session bus of their own: $(grep -xE 'Playing|Paused|Stopped' "$work/transcript" | head -n 1), $(stat -c %s "$played") bytes at the device"
