#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session (WindowSession's test of what the bus says): has the
# bus start the half-line service, prints a line of its own between the two pieces the service
# writes, and waits until the service has written the rest. Each wait has its bound.
# Usage: bus_words_session.sh PROGRAM LOG
set -u
half="$XDG_DATA_HOME/half-written" go="$XDG_DATA_HOME/go-on" rest="$XDG_DATA_HOME/rest-written"
mkfifo "$half" "$go" "$rest"
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.StartServiceByName string:com.corvelane.test.HalfLines uint32:0 >/dev/null 2>&1 &
sender=$!
timeout 30 sh -c 'read -r _ <"$0"' "$half" || { echo "the service never wrote"; exit 1; }
echo between
timeout 30 sh -c 'echo >"$0"' "$go" || { echo "the service never went on"; exit 1; }
timeout 30 sh -c 'read -r _ <"$0"' "$rest" || { echo "the service never wrote the rest"; exit 1; }
# The service never takes its name: the start would wait out its timeout.
kill "$sender" 2>/dev/null
echo done
