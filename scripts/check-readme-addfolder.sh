#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's lines under "Adding a music folder", as they stand, against the program
# in a home of its own: the program starts headless without a terminal (so it prints the
# pairing code on standard error), the lines pair, log in and add ~/Music, which the local
# library settings page must then list among the followed folders.
# Usage: check-readme-addfolder.sh SOURCE_ROOT PROGRAM
set -euo pipefail
root="$1"
program="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The shell lines of the section: its lines indented by four blanks, split where the reader
# types the code.
awk '/^## / { inside = ($0 == "## Adding a music folder") ; next }
     inside && /^    / { print substr($0, 5) }' "$root/README.md" >"$work/lines"
grep -q '^code=' "$work/lines" || { echo "README.md: no code= line under \"Adding a music folder\"" >&2; exit 1; }
sed '/^code=/,$d' "$work/lines" >"$work/before-code"
sed '1,/^code=/d' "$work/lines" >"$work/after-code"

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
# Its temporary folder too: a sound client without XDG_RUNTIME_DIR keeps its runtime folder there.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
export CORVELANE_REMOTE_ADDRESS=127.0.0.1
unset DISPLAY
mkdir -p "$HOME/Music"

"$program" --headless </dev/null >"$work/terminal" 2>&1 &
pid=$!
log="$XDG_DATA_HOME/Corvelane/corvelane_forge.log"
# Waits until the command succeeds; gives up when the program has ended or after two minutes.
wait_for() {
  for _ in $(seq 1 2400); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "gave up waiting for: $1" >&2
  cat "$work/terminal" >&2
  exit 1
}
wait_for "grep -q 'Start-up finished' '$log'"
# The log names the port a moment before the remote takes pairings.
port="$(grep -o 'Remote started on port [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')"
wait_for "curl -s http://127.0.0.1:$port/startup/phase | grep -q '\"started\"'"

# shellcheck disable=SC1091
source "$work/before-code" >"$work/replies"
wait_for "grep -qE '^ *[0-9]{2} [0-9]{2} [0-9]{2}\$' '$work/terminal'"
code="$(grep -E '^ *[0-9]{2} [0-9]{2} [0-9]{2}$' "$work/terminal" | tail -n 1 | tr -d ' ')"
# shellcheck disable=SC1091
source "$work/after-code" >>"$work/replies"
[ -n "${key:-}" ] && [ -n "${token:-}" ] || { echo "no key or token:" >&2; cat "$work/replies" >&2; exit 1; }
tail -n 1 "$work/replies" | grep -qx 204 || { echo "addfolder did not answer 204:" >&2; cat "$work/replies" >&2; exit 1; }

# The local library settings page the companion app reads lists the folder as followed.
page() { curl -s -H "X-App-Auth: $token" "http://127.0.0.1:$port/settings/local"; }
wait_for "page | grep -qF '\"path\":\"$HOME/Music\"'"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || { echo "the program ended with status $status" >&2; cat "$work/terminal" >&2; exit 1; }
echo "paired, logged in and added $HOME/Music, which the library now follows"
