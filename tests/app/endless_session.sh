#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: a session that never ends, waiting for a child of
# its own that never ends either. Usage: endless_session.sh PROGRAM LOG
set -euo pipefail
echo "authority: $XAUTHORITY"
echo "waiting for ever"
sleep infinity &
wait
