#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb) as DISPLAY, and ends the server after it.
# Usage: x-server-session.sh 'SCREEN' COMMAND [ARGUMENT...]   (SCREEN: "1600x1000x24")
# The server picks its display number itself (-displayfd) and says which once it accepts
# clients, so two sessions started at once never take the same number: `xvfb-run -a` looks for
# a free number before its server starts, and two of them started together can both pick one and
# the second server fails ("could not connect to display :99").
set -euo pipefail
screen="$1"
shift
dir="$(mktemp -d)"
server=""
trap '[ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
# The number comes once the server is ready; an empty read means it ended without one.
display=""
read -r display <"$dir/display" || true
if [ -z "$display" ]; then
  echo "Xvfb gave no display:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
