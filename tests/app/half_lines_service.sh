#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A service of the session bus (WindowSession's test of what the bus says): writes half a line
# to its error output, waits until the session has printed a line of its own, then writes the
# rest, as the bus's daemon writes some of its own lines in pieces.
printf 'half a line, ' >&2
echo >"$XDG_DATA_HOME/half-written"
read -r _ <"$XDG_DATA_HOME/go-on"
printf 'then the rest\n' >&2
echo >"$XDG_DATA_HOME/rest-written"
