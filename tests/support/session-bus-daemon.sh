#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The session bus's daemon of a test's session (dbus-run-session --dbus-daemon=THIS, as
# tests/support/SessionBus.h starts it): what it and the services it starts write to their error
# output goes to the file CORVELANE_SESSION_BUS_LOG names, and not into the session's own output.
# The daemon writes some of its lines in pieces (run as root where the file limit cannot be
# raised, its warning of that came in two), and a line the session printed meanwhile landed
# between them, where the test looking for that line on its own never found it.
exec dbus-daemon "$@" 2>>"${CORVELANE_SESSION_BUS_LOG:-/dev/stderr}"
