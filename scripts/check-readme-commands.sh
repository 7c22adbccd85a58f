#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's commands in the order the README gives them, each as it is written, in a
# fresh clone of this checkout, as a new user on a fresh Debian 12 machine would: the run
# command (the program started and stopped with Ctrl-C), the install and the installed
# program's --help, the Debian package, two files played from the command line, the lines that
# add a music folder, the lines that drive a running copy, then the test command at a terminal
# and the single-test line, and the package lists. It fails naming the first command that does
# not work as written. scripts/check-fresh-root.sh runs it on a fresh Debian 12 root.
#
# It builds the program and its tests from nothing and runs every test once, so it is not part
# of the test command; it takes a little longer than ./scripts/test.sh on the same machine.
# The sanitizer run and the benchmarks (SANITIZE=1 ./scripts/test.sh, ./scripts/bench.sh) each
# make a whole build of their own, in an hour or more on two cores: ALL=1 runs them too.
# The install goes into a folder of the check's own (DESTDIR), never into /usr/local.
# Run by a plain user (as scripts/check-fresh-root.sh runs it), the lines the README marks
# "# as root" are handed to root through README_ROOT_RUNNER (a folder with the FIFOs requests
# and answers, which a root shell of check-fresh-root.sh serves), every other line is run by the
# user; with FRESH_ROOT=1 the played files are also heard at the user's own PulseAudio
# (scripts/check-desktop-sound.sh). Without a runner every line runs as the caller.
#
# Usage: check-readme-commands.sh [REV]     (default: HEAD of this checkout)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rev="${1:-HEAD}"
# The lines under "Driving it" talk to the program over a desktop session's bus.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "no session bus and no dbus-run-session to start one" >&2; exit 1; }
  exec dbus-run-session -- "$0" "$@"
fi
work="$(mktemp -d)"
pid=""
driven=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  if [ -n "$driven" ] && kill -0 "$driven" 2>/dev/null; then kill -KILL "$driven"; fi
  # What root's lines left in the work folder (the install, the test command's build) is
  # root's to remove.
  if [ -n "${README_ROOT_RUNNER:-}" ]; then
    printf '%s\t%s\n' / "rm -rf $(printf %q "$work")" >"$README_ROOT_RUNNER/requests"
    read -r _ <"$README_ROOT_RUNNER/answers"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

clone="$work/clone"
git clone -q --no-hardlinks "$root" "$clone"
git -C "$clone" checkout -q "$(git -C "$root" rev-parse "$rev")"
cd "$clone"

# The commands as the README writes them: its lines indented by four blanks or more (inside a
# list too), in order, a line that ends in a backslash joined to the next, with the single-test
# line written inline. The test command comes last, so that every user line before it is seen
# to work with what the run command installed alone.
awk '/^## / { section = $0 }
     /^ ? ? ?[^ ]/ { typed = 0 }
     /^    +[^ ]/ && typed { print "typed\t" $0; next }
     /^    +dbus-run-session/ { typed = 1 }
     /^    +[^ ]/ { line = $0; sub(/^ +/, "", line)
                    if (pending != "") { line = pending " " line; pending = "" }
                    if (line ~ /\\$/) { sub(/ *\\$/, "", line); pending = line; next }
                    print section "\t" line }' README.md >"$work/all-lines"
grep -v $'\t\./scripts/test\.sh' "$work/all-lines" >"$work/lines" || true
grep $'\t\./scripts/test\.sh' "$work/all-lines" >>"$work/lines" || true
single="$(grep -o '`cd build && ctest -R [^`]*`' README.md | head -n 1 | tr -d '`')"
[ -n "$single" ] || { echo "README.md: no single-test line (cd build && ctest -R ...)" >&2; exit 1; }

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export CORVELANE_REMOTE_ADDRESS=127.0.0.1
unset DISPLAY
mkdir -p "$HOME/Music"
# The sound card, as ALSA's file plugin: what the program plays lands in a file the check reads
# (as fast as it is written), on a machine with a card or without one.
played="$work/played.raw"
cat >"$HOME/.asoundrc" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "$played"
  format "raw"
}
ASOUND
log="$XDG_DATA_HOME/Corvelane/corvelane_forge.log"
# Runs a line in this folder as root when the README marks it so and a root runner serves this
# user; otherwise as the caller. Its output goes to $work/out.
root_line=0
run() {
  if [ "$root_line" = 1 ] && [ -n "${README_ROOT_RUNNER:-}" ]; then
    printf '%s\t%s\n' "$PWD" "$1" >"$README_ROOT_RUNNER/requests"
    local status
    read -r status <"$README_ROOT_RUNNER/answers"
    cp "$README_ROOT_RUNNER/out" "$work/out"
    return "$status"
  fi
  bash -c "$1" >"$work/out" 2>&1 </dev/null
}
failed() {
  echo "README command failed: $1" >&2
  [ -f "$work/out" ] && tail -n 40 "$work/out" >&2
  exit 1
}

# A command that starts the player: it must come up (the log says the start-up finished),
# then end with status 0 on Ctrl-C, as the README says.
run_until_interrupted() {
  local command="$1"
  rm -f "$log"
  setsid bash -c "$command" </dev/null >"$work/out" 2>&1 &
  pid=$!
  local started=0
  # The first run builds the program: give it the better part of an hour on two cores.
  for _ in $(seq 1 36000); do
    if grep -qs 'Start-up finished' "$log"; then started=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$started" = 1 ] || failed "$command (the program did not start)"
  # A command that plays files runs until they reached the device.
  if [ -n "${2:-}" ]; then
    local done=0
    for _ in $(seq 1 600); do
      if "$2"; then done=1; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ "$done" = 1 ] || failed "$command (the files given did not reach the device: $(stat -c %s "$played" 2>/dev/null || echo 0) bytes)"
  fi
  kill -INT -- "-$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || failed "$command (ended with status $status after Ctrl-C)"
}

# The lines under "Driving it" drive a running copy over the session bus (the check runs
# inside dbus-run-session when it has no bus of its own): it is started once, before the first.
drive_a_running_copy() {
  [ -n "$driven" ] && return 0
  rm -f "$log"
  # A track in the queue for play-pause, and the file the scripting lines name.
  for name in tone next; do
    [ -f "$HOME/Music/$name.flac" ] || sox -n -r 44100 -c 2 -b 16 "$HOME/Music/$name.flac" synth 2 sine 440 2>/dev/null ||
      failed "making $HOME/Music/$name.flac with sox"
  done
  setsid "$clone/build/app/corvelane-forge" --headless "$HOME/Music/tone.flac" </dev/null >"$work/driven.out" 2>&1 &
  driven=$!
  for _ in $(seq 1 600); do
    grep -qs 'Start-up finished' "$log" && return 0
    kill -0 "$driven" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/driven.out" >&2
  failed "the program for the lines under \"Driving it\" did not start"
}
stop_the_running_copy() {
  [ -n "$driven" ] || return 0
  kill -TERM "$driven" 2>/dev/null || true
  wait "$driven" 2>/dev/null || true
  driven=""
}

seen=""
while IFS=$'\t' read -r section command; do
  # The lines typed into the shell that a dbus-run-session line starts: that line's check
  # types them.
  [ "$section" = typed ] && continue
  # The lines under "Settings" are the content of a settings file, not commands:
  # check-readme-settings.sh reads them.
  [ "$section" = "## Settings" ] && continue
  # A command the README gives twice is run the first time only.
  line="$(sed 's/ *#.*//' <<<"$command")"
  root_line=0
  case "$command" in *"# as root"*) root_line=1 ;; esac
  case $'\n'"$seen"$'\n' in *$'\n'"$line"$'\n'*) continue ;; esac
  seen+="$line"$'\n'
  echo "== $line"
  if [ "$section" = "## Driving it" ] && [ "${line#dbus-run-session}" != "$line" ]; then
    stop_the_running_copy
    "$clone/scripts/check-readme-driving.sh" "$clone" "$clone/build/app/corvelane-forge" >"$work/out" 2>&1 ||
      failed "the lines typed into \"$line\" under \"Driving it\""
    continue
  fi
  if [ "$section" = "## Driving it" ] && [ "${line#*scripts/run.sh}" = "$line" ]; then
    drive_a_running_copy
    run "$line" || failed "$line"
    continue
  fi
  stop_the_running_copy
  case "$section" in
    "## Getting it")
      # The check runs in a clone of its own, made above with the git this machine has.
      echo "   (done: the check's own clone)"
      continue
      ;;
    "## Adding a music folder")
      # These lines need the pairing code the program shows: the check of their own runs them.
      [ "$line" = "${line#port=}" ] && continue
      "$clone/scripts/check-readme-addfolder.sh" "$clone" "$clone/build/app/corvelane-forge" >"$work/out" 2>&1 ||
        failed "the lines under \"Adding a music folder\""
      continue
      ;;
  esac
  case "$line" in
    "./scripts/test.sh"*)
      # As a newcomer runs it: at a terminal, and with the machine's own sound set-up (the
      # tests make their ALSA devices themselves).
      rm -f "$HOME/.asoundrc"
      started=$(date +%s)
      run "script -qec $(printf %q "$line") /dev/null" || failed "$line"
      single_as_root="$root_line"
      echo "   $(tr -d '\r' <"$work/out" | grep -E '^Tests: [0-9]+ passed' | tail -n 1) in $(( $(date +%s) - started )) s"
      ;;
    *"scripts/run.sh"*)
      names="$(grep -o '[a-z]*\.flac' <<<"$line" || true)"
      if [ -z "$names" ]; then
        run_until_interrupted "$line"
        continue
      fi
      # Files of 1, 4, 16... seconds: the seconds of sound the device receives tell whether
      # every file was played, whatever sample size the device was opened with.
      seconds=1
      expected=0
      for name in $names; do
        sox -n -r 44100 -c 2 -b 16 "$clone/$name" synth "$seconds" sine 440 2>/dev/null || failed "making $name with sox"
        expected=$((expected + seconds))
        seconds=$((seconds * 4))
      done
      rm -f "$played"
      all_files_played() {
        local bytes
        bytes="$(stat -c %s "$played" 2>/dev/null || echo 0)"
        # Stereo at 44.1 kHz: 88,200 bytes a second for each byte of a sample.
        local units=$(((bytes + 44100) / 88200))
        [ "$units" = $((expected * 2)) ] || [ "$units" = $((expected * 3)) ] || [ "$units" = $((expected * 4)) ]
      }
      run_until_interrupted "$line" all_files_played
      # On a fresh root, the plain user's desktop: the run command plays to the sink of the
      # user's own PulseAudio (root installed it), as heard there.
      if [ "${FRESH_ROOT:-0}" = 1 ] && [ "$(id -u)" != 0 ]; then
        "$clone/scripts/check-desktop-sound.sh" "${line%% *}" >"$work/out" 2>&1 ||
          failed "$line (played as $(id -un), to the user's PulseAudio)"
        echo "   $(tail -n 1 "$work/out")"
      fi
      ;;
    "SANITIZE=1 "* | *"scripts/bench.sh"*)
      if [ "${ALL:-0}" = 1 ]; then run "$line" || failed "$line"; else echo "   (ALL=1 runs it)"; fi
      ;;
    *"cpack -G DEB"*)
      run "$line" || failed "$line"
      ls "$clone"/build/corvelane-forge_*.deb >/dev/null 2>&1 || failed "$line (no package made)"
      ;;
    "apt-get install -y ./build/corvelane-forge_"*)
      # The package is installed into this machine's system only where the check runs on a
      # fresh root of its own (FRESH_ROOT=1).
      if [ "${FRESH_ROOT:-0}" = 1 ]; then
        run "$line" || failed "$line"
        corvelane-forge --version >"$work/out" 2>&1 || failed "$line (the installed package's program does not start)"
      else
        echo "   (FRESH_ROOT=1 installs it)"
      fi
      ;;
    "./scripts/uninstall.sh"*)
      # The manifest names /usr/local's files, the install went into the check's own folder: the
      # same list, taken there (scripts/check-uninstall.sh checks the line itself).
      if [ "${FRESH_ROOT:-0}" = 1 ]; then
        run "$line" || failed "$line"
      else
        run "UNINSTALL_ROOT=$(printf %q "$work/root") $line" || failed "$line"
      fi
      ;;
    "apt-get purge corvelane-forge"*)
      # Only where the package was installed into this machine's system (FRESH_ROOT=1).
      if [ "${FRESH_ROOT:-0}" = 1 ]; then
        run "$line" || failed "$line"
      else
        echo "   (FRESH_ROOT=1 purges it)"
      fi
      ;;
    "cmake --install build"*)
      run "DESTDIR=$(printf %q "$work/root") $line" || failed "$line"
      ;;
    "corvelane-forge --help")
      # The installed copy, found on the PATH as /usr/local/bin would be.
      PATH="$work/root/usr/local/bin:$PATH" bash -c "$line" >"$work/out" 2>&1 ||
        failed "$line"
      grep -q -- '--headless' "$work/out" || failed "$line (no option list)"
      ;;
    *)
      run "$line" || failed "$line"
      ;;
  esac
done <"$work/lines"
stop_the_running_copy

echo "== $single"
# In the folder the test command built, by whoever ran it.
root_line="${single_as_root:-0}"
run "$single" || failed "$single"
grep -q '100% tests passed' "$work/out" || failed "$single (no test ran)"
echo "== ./scripts/install-deps.sh --print run"
./scripts/install-deps.sh --print run >"$work/out" || failed "install-deps.sh --print run"
echo "every README command works as written, in the README's order"
