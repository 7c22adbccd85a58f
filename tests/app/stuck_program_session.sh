#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program started and left running, and a session
# that waits for it for ever. Usage: stuck_program_session.sh PROGRAM LOG
set -euo pipefail
"$1" >"$2" 2>&1 &
echo "program started: $!"
wait
